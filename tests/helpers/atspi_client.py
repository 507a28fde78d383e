#!/usr/bin/env python3
# A screen reader's view of the program for the X11 tests: reads the accessibility tree over
# AT-SPI as Orca does (roles, names, descriptions, states, values, actions) and records the
# events Orca listens to. It runs as a process of its own, since an AT-SPI client on the GUI
# thread of a program that answers the same bus would wait on itself.
#
# One JSON request per line on stdin, one JSON answer per line on stdout ({"ok": ...}); it
# prints {"ready": true} once its listeners are registered. Requests:
#   {"cmd": "apps"}                             the applications: [{"pid", "name"}]
#   {"cmd": "tree", "pid": P, "depth": D, "children": C}
#                                               the application's tree: nodes as below, at most
#                                               D levels and C children a node
#   {"cmd": "node", "pid": P, "path": [i, ...]} one node by its child indexes from the app
#   {"cmd": "action", "pid": P, "path": [...], "name": N}
#                                               runs the node's action named N
#   {"cmd": "events"}                           the events recorded since the last call
# A node: {"role", "name", "description", "states": [...], "value", "text", "actions": [...],
# "attributes": {...}, "index", "count" (children), "path", "children": [...]}. An event:
# {"type", "detail1", "detail2", "data", "pid", "source": node without children, with
# "parent_role" and "parent_name"}.
# Arguments: none. The accessibility bus is found as libatspi finds it (AT_SPI_BUS_ADDRESS, or
# org.a11y.Bus on DBUS_SESSION_BUS_ADDRESS).
import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The older spellings answer on every version this runs on; their notices would only be noise.
warnings.filterwarnings("ignore", category=DeprecationWarning)

EVENTS = [
    "focus:",
    "object:state-changed",
    "object:active-descendant-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:children-changed",
    "object:selection-changed",
    "object:text-changed",
    "object:announcement",
    "window:activate",
    "window:deactivate",
    "window:create",
]

recorded = []


def safe(call, default=None):
    try:
        return call()
    except Exception:  # a node that went away answers with an error; that is not ours to judge
        return default


def uncached(acc):
    # The program's answers, not what the library remembered from earlier events.
    safe(lambda: acc.clear_cache())
    return acc


def states(acc):
    state_set = safe(lambda: acc.get_state_set())
    if state_set is None:
        return []
    return sorted(s.value_nick for s in state_set.get_states())


def value_of(acc):
    iface = safe(lambda: acc.get_value_iface())
    if iface is None:
        return None
    return safe(lambda: iface.get_current_value())


def text_of(acc):
    iface = safe(lambda: acc.get_text_iface())
    if iface is None:
        return None
    count = safe(lambda: iface.get_character_count(), 0)
    return safe(lambda: iface.get_text(0, count))


def actions_of(acc):
    iface = safe(lambda: acc.get_action_iface())
    if iface is None:
        return []
    count = safe(lambda: iface.get_n_actions(), 0)
    def name(i):
        # Atspi.Action.get_name is the newer spelling; the node's own get_name is its name.
        getter = getattr(Atspi.Action, "get_name", None) or Atspi.Action.get_action_name
        return getter(iface, i)

    return [safe(lambda i=i: name(i), "") for i in range(count)]


def describe(acc, path=None):
    uncached(acc)
    node = {
        "role": safe(lambda: acc.get_role_name(), ""),
        "name": safe(lambda: acc.get_name(), ""),
        "description": safe(lambda: acc.get_description(), ""),
        "states": states(acc),
        "value": value_of(acc),
        "text": text_of(acc),
        "actions": actions_of(acc),
        "attributes": safe(lambda: dict(acc.get_attributes() or {}), {}),
        "index": safe(lambda: acc.get_index_in_parent(), -1),
        "count": safe(lambda: acc.get_child_count(), 0),
    }
    if path is not None:
        node["path"] = path
    return node


def dump(acc, path, depth, max_children):
    node = describe(acc, path)
    node["children"] = []
    if depth <= 0:
        return node
    for i in range(min(node["count"], max_children)):
        child = safe(lambda i=i: acc.get_child_at_index(i))
        if child is not None:
            node["children"].append(dump(child, path + [i], depth - 1, max_children))
    return node


def find_app(pid):
    desktop = uncached(Atspi.get_desktop(0))
    for i in range(safe(lambda: desktop.get_child_count(), 0)):
        app = safe(lambda i=i: desktop.get_child_at_index(i))
        if app is not None and safe(lambda: app.get_process_id()) == pid:
            safe(lambda: app.set_cache_mask(Atspi.Cache.NONE))
            return app
    return None


def node_at(pid, path):
    acc = find_app(pid)
    for i in path:
        if acc is None:
            return None
        acc = safe(lambda: uncached(acc).get_child_at_index(i))
    return acc


def on_event(event):
    source = event.source
    entry = {
        "type": event.type,
        "detail1": event.detail1,
        "detail2": event.detail2,
        "data": event.any_data if isinstance(event.any_data, (str, int, float)) else None,
        "pid": safe(lambda: source.get_process_id(), 0),
        "source": describe(source) if source is not None else None,
    }
    parent = safe(lambda: source.get_parent())
    if parent is not None:
        entry["source"]["parent_role"] = safe(lambda: parent.get_role_name(), "")
        entry["source"]["parent_name"] = safe(lambda: parent.get_name(), "")
    recorded.append(entry)


def answer(request):
    global recorded
    cmd = request.get("cmd")
    if cmd == "apps":
        desktop = uncached(Atspi.get_desktop(0))
        apps = []
        for i in range(safe(lambda: desktop.get_child_count(), 0)):
            app = safe(lambda i=i: desktop.get_child_at_index(i))
            if app is not None:
                apps.append({"pid": safe(lambda: app.get_process_id(), 0),
                             "name": safe(lambda: app.get_name(), "")})
        return {"ok": True, "apps": apps}
    if cmd == "tree":
        app = find_app(request["pid"])
        if app is None:
            return {"ok": False, "error": "no application with that process id"}
        return {"ok": True, "tree": dump(app, [], request.get("depth", 64),
                                         request.get("children", 400))}
    if cmd == "node":
        acc = node_at(request["pid"], request["path"])
        if acc is None:
            return {"ok": False, "error": "no node at that path"}
        return {"ok": True, "node": describe(acc, request["path"])}
    if cmd == "action":
        acc = node_at(request["pid"], request["path"])
        if acc is None:
            return {"ok": False, "error": "no node at that path"}
        names = actions_of(acc)
        if request["name"] not in names:
            return {"ok": False, "error": "no action %r, only %r" % (request["name"], names)}
        done = safe(lambda: Atspi.Action.do_action(acc.get_action_iface(),
                                                   names.index(request["name"])), False)
        return {"ok": bool(done)}
    if cmd == "events":
        taken, recorded = recorded, []
        return {"ok": True, "events": taken}
    return {"ok": False, "error": "unknown request %r" % cmd}


def main():
    Atspi.init()
    listener = Atspi.EventListener.new(on_event)
    for name in EVENTS:
        listener.register(name)
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            reply = answer(json.loads(line))
        except Exception as error:  # a bad request is the test's fault: say so, keep serving
            reply = {"ok": False, "error": repr(error)}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                      GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
    sys.stdout.write(json.dumps({"ready": True}) + "\n")
    sys.stdout.flush()
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
