#!/usr/bin/python3
"""The file manager's way in, as a desktop user meets it, on a real X
display (Xvfb) and a session bus of the test's own:

    test_open_session.py TALVER DESKTOP_ENTRY SERVICE_MENU

- `talver open a.txt b.txt folder/` opens the window with what a drop of
  the files and a search of the folder list, detection words included,
  read back through AT-SPI as a screen reader reads them;
- a second `talver open c.txt`, and the desktop entry itself run by
  `gio launch`, add to that window: one window on the bus;
- without a session bus, `talver open` opens a window of its own;
- the entry's "Перекодировать в UTF-8", run by its Exec line, re-encodes the
  files, leaves a journal entry, tells a notification server (a fake one
  on the test's bus) how it went, and shows the report in the window when a
  file was skipped; "Отменить последнюю перекодировку" takes it back;
- the KDE service menu offers the same two actions for the same types.
"""
import configparser
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
CP1251 = "Съешь же этих мягких французских булок, да выпей чаю.\n"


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


def applications(name):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            found.append(app)
    return found


def descendants(root, role):
    return pyatspi.findAllDescendants(root, lambda node: node.getRole() == role)


def file_list(app):
    lists = [node for window in children(app) for node in descendants(window, pyatspi.ROLE_LIST)
             if node.name == "Файлы для перекодировки"]
    return lists[0] if lists else None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def entries(listing):
    """Each entry's text and description, as a screen reader reads them."""
    return [(item.name, item.description) for item in children(listing)]


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry


def expand(exec_line, files):
    """An Exec line with %F expanded as a file manager expands it."""
    words = []
    for word in shlex.split(exec_line):
        if word == "%F":
            words += files
        else:
            words.append(word)
    return words


def bus_owner_pid(name):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetNameOwner", GLib.Variant("(s)", (name,)), None, 0, 5000, None).unpack()[0]
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", GLib.Variant("(s)", (owner,)), None, 0, 5000,
                             None).unpack()[0]
    except GLib.Error:
        return None


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def top_windows_named(title):
    """Top-level X windows whose _NET_WM_NAME is the title (no window manager runs under Xvfb)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
    count = 0
    for wid in ids:
        prop = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True).stdout
        if ('"' + title + '"').encode() in prop:
            mapped = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            count += "IsViewable" in mapped
    return count


def main():
    talver, entry_path, menu_path = sys.argv[1:4]
    in_memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(dir=in_memory) as top:
        home = os.path.join(top, "home")
        runtime = os.path.join(top, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=runtime, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   PATH=os.path.dirname(os.path.abspath(talver)) + os.pathsep + os.environ.get("PATH", ""))
        for variable in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(variable, None)
        files = os.path.join(top, "files")
        write(os.path.join(files, "a.txt"), CP1251.encode("cp1251"))
        write(os.path.join(files, "b.txt"), CP1251.encode("koi8_r"))
        write(os.path.join(files, "folder", "c1.txt"), CP1251.encode("utf-8"))
        write(os.path.join(files, "folder", "sub", "c2.txt"), CP1251.encode("cp866"))
        write(os.path.join(files, "folder", "skip.log"), b"not for the mask")
        write(os.path.join(files, "c.txt"), CP1251.encode("iso8859_5"))
        write(os.path.join(files, "e.txt"), b"ascii only\n")
        window = subprocess.Popen([talver, "open", "a.txt", "b.txt", "folder/"], cwd=files, env=env)
        try:
            check_service_menu(entry_path, menu_path)
            check_command_line(talver, files, env)
            app = check_opened(window, files)
            check_second_open(talver, window, app, files, env, entry_path)
            check_without_bus(talver, files, env, top)
            check_actions(talver, app, files, env, entry_path, top)
            window.terminate()
            window.wait(20)
            wait_for("the window gone from the bus", lambda: bus_owner_pid("org.talver.Talver") is None)
            check_two_at_once(talver, files, env)
            check_report_without_window(talver, files, env, entry_path)
        finally:
            if window.poll() is None:
                window.terminate()
                window.wait(20)
    print("PASS")


def check_opened(window, files):
    app = wait_for("talver on the accessibility bus", lambda: (applications("talver") or [None])[0])
    listing = wait_for("the file list", lambda: file_list(app))
    # A drop of a.txt and b.txt, then what "Найти" finds in folder with the
    # mask "*.txt": c1.txt and sub/c2.txt, in the search's order, never skip.log.
    seen = wait_for("four entries, each with what its file holds",
                    lambda: len(entries(listing)) == 4 and all(d for _, d in entries(listing)) and entries(listing))
    names = [name for name, _ in seen]
    want_first = [os.path.join(files, "a.txt"), os.path.join(files, "b.txt")]
    want_found = {os.path.join(files, "folder", "c1.txt"), os.path.join(files, "folder", "sub", "c2.txt")}
    if names[:2] != want_first or set(names[2:]) != want_found:
        fail("the window lists %s, expected %s then %s" % (names, want_first, sorted(want_found)))
    described = dict(seen)
    for name, words in (("a.txt", "Windows-1251"), ("b.txt", "KOI8-R"), ("folder/c1.txt", "UTF-8"),
                        ("folder/sub/c2.txt", "CP866")):
        if words not in described[os.path.join(files, name)]:
            fail("%s is described as %r, not as %s" % (name, described[os.path.join(files, name)], words))
    if bus_owner_pid("org.talver.Talver") != window.pid:
        fail("the window does not own org.talver.Talver on the session bus")
    print("listed: %s" % seen)
    return app


def check_second_open(talver, window, app, files, env, entry_path):
    second = subprocess.run([talver, "open", "c.txt"], cwd=files, env=env, timeout=120)
    if second.returncode != 0:
        fail("the second talver open ended with %d" % second.returncode)
    listing = file_list(app)
    wait_for("c.txt added to the first window", lambda: [n for n, _ in entries(listing)][-1:] ==
             [os.path.join(files, "c.txt")])
    if len(entries(listing)) != 5:
        fail("the first window lists %s" % entries(listing))
    if len(applications("talver")) != 1 or bus_owner_pid("org.talver.Talver") != window.pid:
        fail("more than one window: %d on the accessibility bus" % len(applications("talver")))
    # The desktop entry itself, as a file manager's "Открыть с помощью" runs it.
    launched = subprocess.run(["gio", "launch", entry_path, os.path.join(files, "e.txt")], env=env, timeout=120)
    if launched.returncode != 0:
        fail("gio launch of the desktop entry ended with %d" % launched.returncode)
    wait_for("e.txt added by the desktop entry", lambda: [n for n, _ in entries(listing)][-1:] ==
             [os.path.join(files, "e.txt")])
    wait_for("one window again", lambda: len(applications("talver")) == 1)
    print("one window: c.txt and e.txt added to it")


def check_without_bus(talver, files, env, top):
    alone = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(top, "no-bus"))
    before = top_windows_named("Тальвер")
    own = subprocess.Popen([talver, "open", "c.txt"], cwd=files, env=alone)
    try:
        wait_for("a window of its own without a session bus", lambda: top_windows_named("Тальвер") == before + 1)
        if own.poll() is not None:
            fail("talver open without a session bus ended with %d" % own.returncode)
    finally:
        own.terminate()
        own.wait(20)
    print("without a bus: a window of its own")


def check_actions(talver, app, files, env, entry_path, top):
    entry = desktop_entry(entry_path)
    recode = entry["Desktop Action recode-to-utf8"]["Exec"]
    undo = entry["Desktop Action undo-last-recode"]["Exec"]
    # No notification server on the bus: the batch is done all the same,
    # and ends without waiting for one.
    plain = os.path.join(files, "plain.txt")
    write(plain, CP1251.encode("cp1251"))
    run = subprocess.run(expand(recode, [plain]), env=env, timeout=120)
    if run.returncode != 0 or read(plain) != CP1251.encode("utf-8"):
        fail("without a notification server the batch ended with %d" % run.returncode)
    log = os.path.join(top, "notifications.jsonl")
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_notifications.py"), log], env=env,
                              stdout=subprocess.PIPE, text=True)
    try:
        if server.stdout.readline().strip() != "ready":
            fail("the fake notification server did not start")

        def notifications():
            if not os.path.exists(log):
                return []
            with open(log, encoding="utf-8") as f:
                return [json.loads(line) for line in f]

        # A file the batch skips: the window shows the report and lists it.
        picture = os.path.join(files, "picture.txt")
        write(picture, b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10")
        run = subprocess.run(expand(recode, [picture]), env=env, timeout=120)
        if run.returncode != 1:
            fail("a batch that skipped its file ended with %d" % run.returncode)
        told = wait_for("a notification of the skipped batch", lambda: notifications())[-1]
        if told["summary"] != "Перекодировка в UTF-8" or "пропущено: 1" not in told["body"] or \
                "отчёт" not in told["body"]:
            fail("the skipped batch was told as %s" % told)
        wait_for("the report in the window", lambda: [node for node in descendants(app, pyatspi.ROLE_DIALOG)
                                                       if node.name == "Отчёт о последней перекодировке"])
        listing = file_list(app)
        wait_for("the skipped file listed with why", lambda: any(
            name == picture and "Пропущен" in description for name, description in entries(listing)))

        # Files the batch re-encodes: UTF-8 on disk, a journal entry, told.
        chosen = [os.path.join(files, "r1.txt"), os.path.join(files, "r2.txt")]
        write(chosen[0], CP1251.encode("cp1251"))
        write(chosen[1], CP1251.encode("koi8_r"))
        old = [read(path) for path in chosen]
        run = subprocess.run(expand(recode, chosen), env=env, timeout=120)
        if run.returncode != 0:
            fail("the batch ended with %d" % run.returncode)
        if [read(path) for path in chosen] != [CP1251.encode("utf-8")] * 2:
            fail("the files are not in UTF-8: %s" % [read(path) for path in chosen])
        journal = subprocess.run([talver, "undo", "--list"], env=env, capture_output=True, text=True)
        if "файлов: 2" not in journal.stdout.splitlines()[0]:
            fail("no journal entry of the batch: %r" % journal.stdout)
        told = wait_for("a second notification", lambda: len(notifications()) == 2 and notifications())[-1]
        if "Перекодировано: 2" not in told["body"] or "talver undo" not in told["body"] or told["app"] != "Тальвер":
            fail("the batch was told as %s" % told)

        # The undo action takes the batch back, and says so.
        run = subprocess.run(expand(undo, []), env=env, timeout=120)
        if run.returncode != 0 or [read(path) for path in chosen] != old:
            fail("the undo action ended with %d and left %s" % (run.returncode, [read(p) for p in chosen]))
        told = wait_for("a third notification", lambda: len(notifications()) == 3 and notifications())[-1]
        if told["summary"] != "Отмена перекодировки" or "Восстановлено: 2" not in told["body"]:
            fail("the undo was told as %s" % told)
        # Again: the batch is undone already, and the notification says what
        # talver undo says.
        said = subprocess.run([talver, "undo"], env=env, capture_output=True, text=True).stderr
        run = subprocess.run(expand(undo, []), env=env, timeout=120)
        told = wait_for("a fourth notification", lambda: len(notifications()) == 4 and notifications())[-1]
        refusal = said.strip().replace("talver: ", "", 1)
        if run.returncode != 1 or not refusal or refusal[1:] not in told["body"]:
            fail("a second undo ended with %d and was told as %s (talver undo says %r)" % (run.returncode, told, said))
        print("actions: told %s" % [n["body"] for n in notifications()])
    finally:
        server.terminate()
        server.wait(20)


def check_two_at_once(talver, files, env):
    """Two talver open started together with no window: one window, both files."""
    started = [subprocess.Popen([talver, "open", name], cwd=files, env=env) for name in ("a.txt", "b.txt")]
    try:
        handed = wait_for("one of the two to hand its file over and end",
                          lambda: [p for p in started if p.poll() is not None])
        if len(handed) != 1 or handed[0].returncode != 0:
            fail("of two talver open at once, %d ended (%s)" % (len(handed), [p.returncode for p in handed]))
        window = [p for p in started if p.poll() is None][0]
        want = {os.path.join(files, "a.txt"), os.path.join(files, "b.txt")}
        wait_for("one window listing both files", lambda: len(applications("talver")) == 1 and file_list(
            applications("talver")[0]) and {n for n, _ in entries(file_list(applications("talver")[0]))} == want)
        if bus_owner_pid("org.talver.Talver") != window.pid:
            fail("the window left is not the one on the bus")
    finally:
        for p in started:
            if p.poll() is None:
                p.terminate()
                p.wait(20)
    wait_for("the window gone from the bus", lambda: bus_owner_pid("org.talver.Talver") is None)
    print("two at once: one window with both files")


def check_report_without_window(talver, files, env, entry_path):
    """With no window open, the batch that skipped a file opens one for its report."""
    recode = desktop_entry(entry_path)["Desktop Action recode-to-utf8"]["Exec"]
    binary = os.path.join(files, "binary.txt")
    write(binary, b"\0\1\2\3binary\0")
    action = subprocess.Popen(expand(recode, [binary]), env=env)
    try:
        app = wait_for("a window of the action", lambda: (applications("talver") or [None])[0])
        wait_for("its report", lambda: [node for node in descendants(app, pyatspi.ROLE_DIALOG)
                                        if node.name == "Отчёт о последней перекодировке"])
        wait_for("the skipped file listed", lambda: file_list(app) and [n for n, _ in entries(file_list(app))] ==
                 [binary])
        if bus_owner_pid("org.talver.Talver") != action.pid:
            fail("the action's window is not the user's window on the bus")
    finally:
        action.terminate()
        action.wait(20)
    print("report without a window: the action opened one")


def check_command_line(talver, files, env):
    """What talver open refuses, and says why, before any window or bus."""
    headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for words, status, said, environment in (
            (["--recode"], 2, "нужен хотя бы один файл", env),
            (["--undo", "a.txt"], 2, "файлы ему не нужны", env),
            (["--recode", "--undo", "a.txt"], 2, "вместе не бывают", env),
            (["--frobnicate"], 2, "talver open --help", env),
            (["a.txt"], 1, "нет дисплея", headless)):
        run = subprocess.run([talver, "open"] + words, cwd=files, env=environment, capture_output=True, text=True,
                             timeout=60)
        if run.returncode != status or said not in run.stderr:
            fail("talver open %s: status %d, said %r" % (" ".join(words), run.returncode, run.stderr))
    if applications("talver"):
        fail("a refused talver open left a window")


def check_service_menu(entry_path, menu_path):
    entry, menu = desktop_entry(entry_path), desktop_entry(menu_path)
    main_group, menu_group = entry["Desktop Entry"], menu["Desktop Entry"]
    if menu_group.get("MimeType") != main_group.get("MimeType"):
        fail("the service menu is offered for other types than the desktop entry")
    actions = lambda e: {e["Desktop Action " + a]["Name[ru]"]: e["Desktop Action " + a]["Exec"]
                         for a in e["Desktop Entry"]["Actions"].strip(";").split(";")}
    want = {"Перекодировать в UTF-8": "talver open --recode %F",
            "Отменить последнюю перекодировку": "talver open --undo"}
    if actions(entry) != want or actions(menu) != want:
        fail("the actions are %s and %s, expected %s" % (actions(entry), actions(menu), want))
    if main_group["Exec"] != "talver open %F":
        fail("the desktop entry runs %r" % main_group["Exec"])


if __name__ == "__main__":
    main()
