#!/usr/bin/python3
"""A stand-in for the desktop on a private session bus: a notification server that offers
actions, answers Notify with an id and then presses the notification's "open folder" action as a
user would, and a listener for the launcher entry's Update signal. Every call and signal is
written to LOG as one JSON line.

    fake_desktop.py LOG
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
LAUNCHER = "com.canonical.Unity.LauncherEntry"
NOTIFICATION_ID = 7


def log(entry):
    with open(sys.argv[1], "a", encoding="utf-8") as out:
        out.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Notifications(dbus.service.Object):
    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        log({"call": "GetCapabilities"})
        return ["actions", "body"]

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "zwingel-tests", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        log({"call": "Notify", "app": str(app), "icon": str(icon), "summary": str(summary),
             "body": str(body), "actions": [str(a) for a in actions]})
        if "open-folder" in actions:
            GLib.timeout_add(300, self.Invoke)
        return dbus.UInt32(NOTIFICATION_ID)

    def Invoke(self):
        self.ActionInvoked(dbus.UInt32(NOTIFICATION_ID), "open-folder")
        return False

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, id, action):
        pass


def launcher_update(uri, properties):
    log({"signal": "Update", "uri": str(uri),
         "progress": float(properties.get("progress", -1)),
         "visible": bool(properties.get("progress-visible", False)),
         "urgent": bool(properties.get("urgent", False))})


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
bus.add_signal_receiver(launcher_update, signal_name="Update", dbus_interface=LAUNCHER)
name = dbus.service.BusName(NOTIFICATIONS, bus)
server = Notifications(bus, "/org/freedesktop/Notifications")
log({"ready": True})
GLib.MainLoop().run()
