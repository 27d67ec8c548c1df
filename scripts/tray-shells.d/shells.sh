# Sourced by the shell scripts of scripts/tray-shells, after common.sh.

# Waits up to $2 seconds for the name $1 on the session bus (or the system bus
# with $3 = --system).
wait_for_name() {
  for _ in $(seq $(($2 * 10))); do
    dbus-send ${3:---session} --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true" && return 0
    sleep 0.1
  done
  echo "$1 did not appear on the bus" >&2
  return 1
}

# A system bus of our own with a fake logind on it: both shells ask logind for
# their session at start.
start_system_bus() {
  cat >"$HOME/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$HOME/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$HOME/system-bus.conf" --nofork >"$HOME/system-bus.log" 2>&1 &
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$HOME/system-bus"
  for _ in $(seq 50); do [[ -S "$HOME/system-bus" ]] && break; sleep 0.1; done
  /usr/bin/python3 -m dbusmock --system --template logind >"$HOME/logind.log" 2>&1 &
  wait_for_name org.freedesktop.login1 20 --system
  dbus-update-activation-environment DBUS_SYSTEM_BUS_ADDRESS
}
