// The editor's line splitter, which its own package ships without types.
declare module "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js" {
  export class PieceTreeTextBufferBuilder {
    acceptChunk(chunk: string): void;
    finish(normalizeEOL?: boolean): unknown;
  }
}

// The editor core's other modules, imported only to load its layers in turn.
declare module "monaco-editor/esm/vs/*";
