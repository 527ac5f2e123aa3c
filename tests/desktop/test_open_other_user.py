#!/usr/bin/python3
"""One window per user, also on a bus and a display two users share: a
window of another user neither takes the paths talver open hands over nor
accepts a call from this one.

    test_open_other_user.py TALVER

Runs only as root (it starts the other user's window through setpriv, as
"nobody"); otherwise it says why and ends with 77, which CTest counts as
skipped.  It starts a dbus-daemon whose policy lets every user connect (a
session bus never does; sudo carrying a user's bus address into root's
environment is the case met in practice) and an X server without access
control, both of its own.
"""
import os
import pwd
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, test, seconds=60.0, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(step)
    fail("no " + what + " within %.0f s" % seconds)


def windows_named(display, title):
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, env=env).stdout
    count = 0
    for wid in (line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")):
        prop = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, env=env).stdout
        if ('"' + title + '"').encode() in prop:
            count += "IsViewable" in subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True,
                                                    env=env).stdout
    return count


def main():
    talver = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("SKIP: needs root, to start a window of another user (nobody) through setpriv")
        sys.exit(77)
    nobody = pwd.getpwnam("nobody")
    with tempfile.TemporaryDirectory() as top:
        os.chmod(top, 0o755)
        socket = os.path.join(top, "bus")
        config = os.path.join(top, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % socket)
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-ac", "-nolisten", "tcp", "-screen", "0",
                                 "1024x768x24"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        started = []
        try:
            address = bus.stdout.readline().strip()
            display = ":" + os.read(read, 64).decode().strip()
            check(talver, top, address, display, nobody, started)
        finally:
            for p in started + [xvfb, bus]:
                if p.poll() is None:
                    p.terminate()
                    p.wait(20)
    print("PASS")


def environment(top, who, address, display):
    home = os.path.join(top, who)
    os.makedirs(os.path.join(home, "runtime"), mode=0o700, exist_ok=True)
    return dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                XDG_RUNTIME_DIR=os.path.join(home, "runtime"), DBUS_SESSION_BUS_ADDRESS=address, DISPLAY=display,
                QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")


def check(talver, top, address, display, nobody, started):
    theirs = os.path.join(top, "nobody")
    os.makedirs(theirs)
    os.chown(theirs, nobody.pw_uid, nobody.pw_gid)
    for name in ("theirs.txt", "mine.txt"):
        with open(os.path.join(top, name), "w") as f:
            f.write("text\n")
    env = environment(top, "nobody", address, display)
    subprocess.run(["chown", "-R", "%d:%d" % (nobody.pw_uid, nobody.pw_gid), theirs], check=True)
    started.append(subprocess.Popen(["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                                     "--clear-groups", talver, "open", os.path.join(top, "theirs.txt")], env=env))
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def owner_uid():
        try:
            return connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetConnectionUnixUser", GLib.Variant("(s)", ("org.talver.Talver",)), None,
                                        0, 5000, None).unpack()[0]
        except GLib.Error:
            return None

    wait_for("the other user's window on the bus", lambda: owner_uid() == nobody.pw_uid)
    wait_for("the other user's window on the display", lambda: windows_named(display, "Тальвер") == 1)

    # Called directly, the other user's window refuses.
    try:
        connection.call_sync("org.talver.Talver", "/org/talver/Talver", "org.talver.Talver", "Open",
                             GLib.Variant("(ays)", (os.path.join(top, "mine.txt").encode() + b"\0", "")), None, 0,
                             25000, None)
        fail("the other user's window took a call of root")
    except GLib.Error as error:
        if "AccessDenied" not in error.message:
            fail("the other user's window answered %s" % error.message)

    # talver open does not hand its paths to it, and opens a window of its own.
    mine = subprocess.Popen([talver, "open", os.path.join(top, "mine.txt")],
                            env=environment(top, "root", address, display))
    started.append(mine)
    wait_for("a window of root's own beside the other user's", lambda: windows_named(display, "Тальвер") == 2)
    if mine.poll() is not None:
        fail("talver open ended with %d instead of opening its window" % mine.returncode)
    if owner_uid() != nobody.pw_uid:
        fail("the name changed hands")
    print("another user's window: refused root's call, and root's talver open opened its own")


if __name__ == "__main__":
    main()
