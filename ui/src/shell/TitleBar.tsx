import { Copy, Minus, Square, X } from "lucide-react";
import { useEffect, useState } from "react";

import { productName } from "../base/product";
import { appWindow, dragRegion } from "../bridge";
import "./TitleBar.css";

// The page-drawn title bar: the product name, a strip that moves the window, and the
// three window buttons.
export function TitleBar() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let active = true;
    const refresh = () => {
      appWindow.isMaximized().then(
        (value) => {
          if (active) {
            setMaximized(value);
          }
        },
        () => {},
      );
    };
    refresh();
    const stop = appWindow.onResized(refresh);
    return () => {
      active = false;
      stop.then(
        (unlisten) => unlisten(),
        () => {},
      );
    };
  }, []);

  return (
    <header className="title-bar" {...dragRegion}>
      <span className="title-bar-name" {...dragRegion}>
        {productName}
      </span>
      <div className="title-bar-buttons">
        <button
          type="button"
          className="title-bar-button"
          aria-label="Minimize"
          onClick={() => void appWindow.minimize().catch(() => {})}
        >
          <Minus size={14} />
        </button>
        <button
          type="button"
          className="title-bar-button"
          aria-label={maximized ? "Restore" : "Maximize"}
          onClick={() => void appWindow.toggleMaximize().catch(() => {})}
        >
          {maximized ? <Copy size={12} /> : <Square size={12} />}
        </button>
        <button
          type="button"
          className="title-bar-button title-bar-close"
          aria-label="Close"
          onClick={() => void appWindow.close().catch(() => {})}
        >
          <X size={14} />
        </button>
      </div>
    </header>
  );
}
