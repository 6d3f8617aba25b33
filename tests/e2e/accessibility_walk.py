#!/usr/bin/env python3
"""Walks the running tarn-mouse through the AT-SPI bus as a screen reader does.

On every page and in every dialog it finds each control a user can reach (buttons, edit fields,
sliders, combo boxes, options, check boxes) and fails for one that has no name. It also drives the
program through the bus alone: switches pages, adds a configuration and renames it. The dialogs of
the button page's function menu are opened with the keyboard (xdotool, the menu itself is not on
the bus), walked, and closed with Escape; the button keeps its function.

Usage: accessibility_walk.py LANGUAGE_FILE
Prints one line per finding; exits 1 when anything is wrong.
"""

import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi

TEXTS = {t.get("key"): (t.text or "") for t in ET.parse(sys.argv[1]).getroot().iter("Text")}
LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib.sh")

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_COLOR_CHOOSER,
}

problems = []


def text(key):
    return TEXTS.get(key, key)


def wait_for(what, find, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes under us while a window comes or goes
            found = None
        if found:
            return found
        time.sleep(0.2)
    print("FAIL: " + what)
    sys.exit(1)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "tarn-mouse":
            return a
    return None


def windows():
    a = app()
    return [w for w in a if w is not None] if a else []


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def descendants(acc, depth=0):
    if depth > 60:
        return
    for child in acc:
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def path_of(acc):
    parts = []
    while acc is not None and acc.getRole() != pyatspi.ROLE_APPLICATION:
        parts.append("%s[%d]" % (acc.getRoleName(), acc.getIndexInParent()))
        acc = acc.parent
    return "/".join(reversed(parts))


def labels_of(acc):
    names = []
    for r in acc.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [r.getTarget(i).name for i in range(r.getNTargets()) if r.getTarget(i) is not None]
    return [n for n in names if n.strip()]


def spoken_name(acc):
    """What a screen reader says the control is called. A combo box reports the item it shows as
    its name; what it is comes from the label it is labelled by, or its own name while it is empty."""
    if acc.getRole() != pyatspi.ROLE_COMBO_BOX:
        return acc.name.strip()
    labels = labels_of(acc)
    if labels:
        return labels[0]
    items = [i.name for i in descendants(acc) if i.getRole() == pyatspi.ROLE_LIST_ITEM]
    return "" if acc.name in items else acc.name.strip()


def check(root, where):
    """Every control of the window, shown or not, has a name; returns how many controls it saw."""
    seen = 0
    for acc in descendants(root):
        if acc.getRole() not in CONTROLS:
            continue
        seen += 1
        if not spoken_name(acc):
            problems.append("%s: a %s without a name at %s (it says %r%s)" % (
                where, acc.getRoleName(), path_of(acc), acc.name,
                ", described as %r" % acc.description if acc.description else ""))
    if seen == 0:
        problems.append("%s: no controls found" % where)
    print("ok: %s, %d controls looked at" % (where, seen))
    return seen


def named(root, name, roles=None):
    for acc in descendants(root):
        if acc.name == name and showing(acc) and (roles is None or acc.getRole() in roles):
            return acc
    return None


def find(root, name, roles=None):
    return wait_for("no control named %r" % name, lambda: named(root, name, roles), 10)


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "click", "Toggle", "toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    action.doAction(0)


def top_level(roles):
    for w in windows():
        if w.getRole() in roles and showing(w):
            return w
    return None


def main_window():
    return top_level((pyatspi.ROLE_FRAME,))


def dialog():
    return top_level((pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT))


def check_dialog(where, open_it):
    open_it()
    d = wait_for("%s did not open" % where, dialog)
    check(d, where)
    press(find(d, text("cancel_text"), (pyatspi.ROLE_PUSH_BUTTON,)))
    wait_for("%s did not close" % where, lambda: dialog() is None)


def keyboard_to_main():
    # Without a window manager nobody gives the window back the keyboard once a dialog has closed.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", main.name, "windowfocus"], check=False)
    wait_for("the main window is not active", lambda: main.getState().contains(pyatspi.STATE_ACTIVE), 10)


def function_dialog(where, item, button_label):
    """Opens a dialog of the button page's function menu as a keyboard user does: the focus on a
    button control, Enter opens the menu, the arrow keys and Enter pick ITEM (lib.sh knows the
    way). The dialog is walked and closed with Escape; the button keeps its function."""
    def button_control():
        for acc in descendants(main):
            if (acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(acc)
                    and acc.description == text("tip_assign_button_text")
                    and acc.name.startswith(text(button_label) + ":")):
                return acc
        return None

    button = wait_for("no button control for %r" % text(button_label), button_control, 10)
    before = button.name
    keyboard_to_main()
    button.queryComponent().grabFocus()
    wait_for("%r did not take the focus" % before, lambda: button.getState().contains(pyatspi.STATE_FOCUSED), 10)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    chosen = subprocess.run(["bash", "-c", 'source "$0" && choose_button_function "$1"', LIB, item])
    if chosen.returncode != 0:
        print("FAIL: Enter on %r opened no menu" % before)
        sys.exit(1)
    d = wait_for("%s did not open" % where, dialog, 30)
    check(d, where)
    wait_for("%s does not have the keyboard" % where, lambda: d.getState().contains(pyatspi.STATE_ACTIVE), 10)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for("Escape did not close %s" % where, lambda: dialog() is None, 20)
    after = wait_for("the button control is gone", button_control, 10).name
    if after != before:
        problems.append("%s: closed with Escape, the button says %r, not %r" % (where, after, before))


def page(key):
    press(find(main, text(key)))
    wait_for("the page %r did not show" % text(key),
             lambda: named(main, text(key)).getState().contains(pyatspi.STATE_CHECKED), 10)


main = wait_for("the main window did not appear on the accessibility bus", main_window, 30)

# Every page, and the second view of the performance page.
for key in ["page_buttons_text", "page_performance_text", "page_light_text", "page_macro_text", "page_gun_text"]:
    page(key)
    check(main, "page " + text(key))
page("page_performance_text")
page("perf_view_sensor_text")
check(main, "performance page, sensor view")
page("perf_view_dpi_text")

# The dialogs of the button page's function menu; Qt keeps popup menus out of the application's
# tree, so the keyboard opens them. (The store is checked unchanged by the calling script.)
page("page_buttons_text")
function_dialog("the key combination dialog", "shortcut", "button_name_11_text")
function_dialog("the macro choice", "select_macro", "button_name_11_text")
function_dialog("the recoil pattern choice", "select_gun", "button_name_11_text")

# Every other dialog a button opens, opened and cancelled through the bus.
check_dialog("the reset question", lambda: press(find(main, text("tip_reset_profile_text"))))
check_dialog("the onboard profile's name", lambda: press(find(main, text("acc_edit_wenjian_name_text").replace("%1", "1"))))
page("page_performance_text")
check_dialog("the DPI colour", lambda: press(find(main, text("acc_dpi_colour_text").replace("%1", "1"))))
page("page_light_text")
modes = ["light_mode_%s_text" % m for m in
         ("off", "steady", "reactive", "breathing", "colour_breathing", "spectrum", "dpi_colour", "multicolour")]
def checked(key):
    acc = named(main, text(key))
    return acc is not None and acc.getState().contains(pyatspi.STATE_CHECKED)


stored_mode = wait_for("no light mode is chosen", lambda: next((k for k in modes if checked(k)), None), 10)
page("light_mode_steady_text")
check_dialog("the colour picker", lambda: press(find(main, text("fixed_colour_text"), (pyatspi.ROLE_PUSH_BUTTON,))))
page(stored_mode)  # the walk leaves the configuration as it found it
page("page_macro_text")
check_dialog("the folder name", lambda: press(find(main, text("tip_add_macro_dir_text"))))

# A configuration added and renamed through the bus alone.
page("page_buttons_text")
press(find(main, text("tip_add_profile_text")))
def combo_name():
    return next(a.name for a in descendants(main) if a.getRole() == pyatspi.ROLE_COMBO_BOX and showing(a))


wait_for("the new configuration is not chosen", lambda: combo_name().endswith("2"), 10)
field = find(main, text("acc_configuration_name_text"))
keyboard_to_main()
field.queryComponent().grabFocus()
wait_for("the name field did not take the focus", lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10)
field.queryEditableText().setTextContents("Read aloud")
find(main, text("tip_add_profile_text")).queryComponent().grabFocus()  # leaving the field renames
wait_for("the configuration was not renamed", lambda: combo_name() == "Read aloud", 10)
print("ok: a configuration added and renamed through the bus")

for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
