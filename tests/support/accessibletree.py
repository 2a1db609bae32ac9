#!/usr/bin/env python3
"""Prints, as JSON, the accessibility tree that a screen reader gets of one program over AT-SPI.

Usage: accessibletree.py PID [SECONDS]. Waits up to SECONDS (default 30) for the program to
appear on the accessibility bus. Exit status 2 when it does not, 3 when pyatspi is missing."""

import json
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.stderr.write("pyatspi is missing (scripts/setup.sh installs python3-pyatspi)\n")
    sys.exit(3)


def node(accessible):
    states = accessible.getState().getStates()
    result = {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(state) for state in states),
    }
    try:
        result["value"] = accessible.queryValue().currentValue
    except NotImplementedError:
        pass
    children = []
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            children.append(node(child))
    result["children"] = children
    return result


def program(pid):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30.0)
    while True:
        application = program(pid)
        if application is not None and application.childCount > 0:
            json.dump(node(application), sys.stdout)
            return 0
        if time.monotonic() > deadline:
            sys.stderr.write("program %d did not appear on the accessibility bus\n" % pid)
            return 2
        time.sleep(0.1)


sys.exit(main())
