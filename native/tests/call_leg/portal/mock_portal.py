#!/usr/bin/env python3
"""A scripted screen-cast portal on the session bus, for the screen pick tests.

Usage: mock_portal.py SCRIPT_JSON LOG_PATH
The script says, per method, the response code, the streams, an error or a hang; every call
is written to the log as one JSON line.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREEN_CAST = "org.freedesktop.portal.ScreenCast"

script = json.loads(sys.argv[1])
log_path = sys.argv[2]


def plain(value):
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return {"b": bool(value)}
    if isinstance(value, dbus.UInt32):
        return {"u": int(value)}
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value


def log(entry):
    with open(log_path, "a") as out:
        out.write(json.dumps(entry) + "\n")


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        log({"method": "Close", "path": str(self.__dbus_object_path__)})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.forgers = []

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        log({"method": "Get", "interface": interface, "name": name})
        if script.get("no_screencast"):
            raise dbus.exceptions.DBusException(
                'No such interface "%s"' % SCREEN_CAST, name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(4)

    def answer(self, method, sender, token, results):
        step = script.get(method, {})
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        if step.get("hang"):
            return path
        request = Request(self.bus, path)
        if step.get("forged_cancel"):
            # Another client of the bus answers first, on the same request path.
            other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            Request(other, path).Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            other.flush()
            self.forgers.append(other)

        def respond():
            request.Response(dbus.UInt32(step.get("code", 0)), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(step.get("delay_ms", 5), respond)
        return path

    def fail_if_scripted(self, method):
        if script.get(method, {}).get("error"):
            raise dbus.exceptions.DBusException("scripted failure", name="org.freedesktop.portal.Error.Failed")

    @dbus.service.method(SCREEN_CAST, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        log({"method": "CreateSession", "options": plain(options), "sender": sender})
        self.fail_if_scripted("CreateSession")
        session = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        Session(self.bus, session)
        return self.answer("CreateSession", sender, options["handle_token"],
                           {"session_handle": dbus.String(session)})

    @dbus.service.method(SCREEN_CAST, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectSources(self, session, options, sender=None):
        log({"method": "SelectSources", "session": str(session), "options": plain(options)})
        self.fail_if_scripted("SelectSources")
        return self.answer("SelectSources", sender, options["handle_token"], {})

    @dbus.service.method(SCREEN_CAST, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        log({"method": "Start", "session": str(session), "parent": parent, "options": plain(options)})
        self.fail_if_scripted("Start")
        streams = [dbus.Struct((dbus.UInt32(node), dbus.Dictionary({}, signature="sv")), signature="ua{sv}")
                   for node in script.get("Start", {}).get("streams", [42])]
        return self.answer("Start", sender, options["handle_token"],
                           {"streams": dbus.Array(streams, signature="(ua{sv})")})

    @dbus.service.method(SCREEN_CAST, in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        log({"method": "OpenPipeWireRemote", "session": str(session), "options": plain(options)})
        self.fail_if_scripted("OpenPipeWireRemote")
        read_end, write_end = os.pipe()
        os.write(write_end, b"pipewire")
        os.close(write_end)
        return dbus.types.UnixFd(read_end)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    kept = []
    if not script.get("no_service"):
        kept.append(Portal(bus))
        kept.append(dbus.service.BusName(BUS_NAME, bus))
    log({"method": "ready"})
    GLib.MainLoop().run()


main()
