import { RefreshCw, Smartphone } from "lucide-react";

import type { RunTarget } from "../../bridge";
import "./DevicesPanel.css";

interface DevicesPanelProps {
  devices: RunTarget[];
  devicesLoading: boolean;
  runTargets: RunTarget[];
  selectedTarget: string;
  setSelectedTarget: (id: string) => void;
  detectDevices: () => void;
}

// Connected devices, then the project's other run targets; a row chooses where Run goes.
export function DevicesPanel(props: DevicesPanelProps) {
  const { devices, devicesLoading, runTargets, selectedTarget } = props;
  const deviceIds = new Set(devices.map((device) => device.id));
  const targets = new Map(runTargets.map((target) => [target.id, target]));
  const targetIds = new Set(targets.keys());
  const rows = [...devices, ...runTargets.filter((target) => !deviceIds.has(target.id))];
  // The device list places fewer platforms than the run targets (a Linux desktop is "Other"
  // there): a device that is a run target says what the run target select says.
  const platformOf = (row: RunTarget) => targets.get(row.id)?.platform ?? row.platform;
  return (
    <div className="sidebar-panel-content devices-sidebar-panel">
      <div className="side-panel-heading">
        <strong>Devices</strong>
        <button
          type="button"
          className="icon-button"
          title="Refresh devices"
          aria-label="Refresh devices"
          onClick={props.detectDevices}
        >
          <RefreshCw
            size={14}
            className={devicesLoading ? "spin" : undefined}
            aria-busy={devicesLoading}
          />
        </button>
      </div>
      {devices.length === 0 && (
        <div className="devices-note">
          {devicesLoading ? "Detecting devices..." : "No connected devices"}
        </div>
      )}
      {rows.map((target) => (
        <button
          key={target.id}
          type="button"
          className={`device-sidebar-item${target.id === selectedTarget ? " selected" : ""}`}
          aria-pressed={target.id === selectedTarget}
          // Run goes only where the run target select can show it.
          disabled={!targetIds.has(target.id)}
          title={targetIds.has(target.id) ? undefined : "Not a run target of this project"}
          onClick={() => props.setSelectedTarget(target.id)}
        >
          <Smartphone size={16} className="device-icon" />
          <span className="device-text">
            <strong>{target.name}</strong>
            <span>{`${platformOf(target)} · ${target.id}`}</span>
          </span>
          <span className="device-status">{target.status}</span>
        </button>
      ))}
    </div>
  );
}
