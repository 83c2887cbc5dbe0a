import { useEffect, useEffectEvent, useRef } from "react";

import { invoke } from "../bridge";

// The page's initial terminal folder on this platform.
export const initialTerminalPath = "/";

// Once per page: the default terminal folder, then the project named in the page's address.
export function useStartup(
  setDefaultTerminalPath: (path: string) => void,
  openProject: (path: string) => void,
): void {
  const started = useRef(false);
  const openProjectOnce = useEffectEvent((path: string) => openProject(path));

  useEffect(() => {
    let unmounted = false;
    invoke("get_default_terminal_directory", {})
      .then((path) => {
        if (!unmounted && path.trim() !== "") {
          setDefaultTerminalPath(path);
        }
      })
      .catch(() => {});
    // Strict mode mounts twice; the project opens once.
    if (!started.current) {
      started.current = true;
      const projectPath = new URLSearchParams(window.location.search).get("projectPath");
      if (projectPath) {
        openProjectOnce(projectPath);
      }
    }
    return () => {
      unmounted = true;
    };
  }, [setDefaultTerminalPath]);
}
