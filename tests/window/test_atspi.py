#!/usr/bin/python3
"""What a screen reader hears of the real window, read through AT-SPI.

    test_atspi.py TALVER

Starts the program (under Xvfb and a session bus of its own, as CTest runs
it), finds it on the accessibility bus with pyatspi, and checks what Orca
would announce: each encoding list by its label (the labelled-by relation,
which is what Qt on Linux offers for a drop-down list), the file list's group
and the list by two different names, and "Найти" announced as "Остановить"
while a search runs, started and stopped through the button's own action as
a screen-reader user would.  Only the page of the selected tab is on
screen: its tab reports SELECTED, the controls of the pages behind are not
SHOWING, and a tab pressed through its action brings its page.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, test, seconds=20.0, step=0.02):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(step)
    fail("no " + what + " within %.0f s" % seconds)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def descendants(root, role):
    return pyatspi.findAllDescendants(root, lambda node: node.getRole() == role)


def labels_of(node):
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name.strip() for i in range(relation.getNTargets())]
    return labels


def main():
    talver = sys.argv[1]
    # In memory where there is room: making and removing thousands of
    # folders on a busy disk takes longer than the whole test.
    in_memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(dir=in_memory) as home:
        # A tree that takes the search long enough to be looked at on the
        # way: thousands of folders, a few matching files.
        tree = os.path.join(home, "tree")
        for i in range(60):
            for j in range(400):
                os.makedirs(os.path.join(tree, "d%02d" % i, "e%03d" % j))
            open(os.path.join(tree, "d%02d" % i, "f.txt"), "w").close()
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([talver], env=env)
        try:
            check(wait_for("talver on the accessibility bus", lambda: application("talver")), tree)
        finally:
            program.terminate()
            program.wait(10)
    print("PASS")


def check(app, tree):
    window = wait_for("the window", lambda: app.childCount and app.getChildAtIndex(0))

    combos = wait_for("four encoding lists", lambda: len(descendants(window, pyatspi.ROLE_COMBO_BOX)) == 4
                      and descendants(window, pyatspi.ROLE_COMBO_BOX))
    heard = sorted(tuple(labels_of(combo)) for combo in combos)
    expected = sorted([("Исходная",), ("Конечная",), ("Исходная кодировка",), ("Конечная кодировка",)])
    if heard != expected:
        fail("the encoding lists are labelled %s, expected %s" % (heard, expected))

    lists = [node for node in descendants(window, pyatspi.ROLE_LIST) if node.name]
    groups = [node for node in descendants(window, pyatspi.ROLE_PANEL) if node.name == "Список файлов для перекодировки"]
    if len(groups) != 1:
        fail("no group named 'Список файлов для перекодировки': %s" % [g.name for g in groups])
    if [node.name for node in lists] != ["Файлы для перекодировки"]:
        fail("the file list is named %s" % [node.name for node in lists])

    def showing(node):
        return node.getState().contains(pyatspi.STATE_SHOWING)

    def named(role, name):
        return [node for node in descendants(window, role) if node.name == name]

    tabs = wait_for("three page tabs", lambda: len(descendants(window, pyatspi.ROLE_PAGE_TAB)) == 3
                    and descendants(window, pyatspi.ROLE_PAGE_TAB))

    def selected():
        return [tab.name for tab in tabs if tab.getState().contains(pyatspi.STATE_SELECTED)]

    text_page = named(pyatspi.ROLE_PUSH_BUTTON, "Перевести") + named(pyatspi.ROLE_TEXT, "Исходный текст")
    files_page = named(pyatspi.ROLE_PUSH_BUTTON, "Найти") + named(pyatspi.ROLE_PUSH_BUTTON, "Перекодировать")
    if len(text_page) != 2 or len(files_page) != 2:
        fail("the pages' controls are not found by name")
    if selected() != ["Обработка текста"]:
        fail("at start the selected tabs are %s" % selected())
    if not all(showing(node) for node in text_page) or any(showing(node) for node in files_page):
        fail("at start the files page is on screen or the text page is not")
    files_tab = [tab for tab in tabs if tab.name == "Перекодировка файлов"][0]
    files_tab.queryAction().doAction(0)
    wait_for("the files tab selected", lambda: selected() == ["Перекодировка файлов"])
    wait_for("the files page on screen and the text page not",
             lambda: all(showing(node) for node in files_page) and not any(showing(node) for node in text_page))

    lines = [node for node in descendants(window, pyatspi.ROLE_TEXT) if labels_of(node) == ["Путь поиска"]]
    if len(lines) != 1:
        fail("no text line labelled 'Путь поиска'")
    lines[0].queryEditableText().setTextContents(tree)

    def button(name):
        found = [node for node in descendants(window, pyatspi.ROLE_PUSH_BUTTON) if node.name == name]
        return found[0] if found else None

    # The same object all along: what a screen reader announces is its name.
    search = wait_for("a button named 'Найти'", lambda: button("Найти"))
    search.queryAction().doAction(0)
    wait_for("the search button announced as 'Остановить'", lambda: search.name == "Остановить", seconds=10,
             step=0.005)
    search.queryAction().doAction(0)
    wait_for("the button announced as 'Найти' again after the stop", lambda: search.name == "Найти", seconds=30)
    print("heard: lists %s, group and list named apart, only the selected tab's page showing, "
          "'Найти' then 'Остановить' then 'Найти'" % heard)


if __name__ == "__main__":
    main()
