#!/usr/bin/env python3
"""Writes text settings into a fresh settings store of the program, before its first start.

    stand_in_settings.py <data folder> key=value [key=value ...]

The store is the program's own file (<data folder>/hive/settings.sqlite) in the form the
program reads: a table settings(key, type, value) with texts of type 3. It refuses to
touch a store that exists already, so a person's own settings are never changed.
"""
import os
import sqlite3
import sys

TEXT = 3


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "hive")
    path = os.path.join(folder, "settings.sqlite")
    if os.path.exists(path):
        sys.exit("stand_in_settings: %s exists already; only a fresh data folder is written" % path)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(sys.argv[1], 0o700)
    pairs = []
    for item in sys.argv[2:]:
        key, sep, value = item.partition("=")
        if not sep or not key:
            sys.exit("stand_in_settings: not key=value: %s" % item)
        pairs.append((key, TEXT, value))
    old = os.umask(0o077)
    try:
        db = sqlite3.connect(path)
        db.execute("PRAGMA journal_mode=WAL")
        db.execute("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID")
        db.execute("PRAGMA user_version=1")
        db.executemany("INSERT INTO settings(key, type, value) VALUES(?, ?, ?)", pairs)
        db.commit()
        db.close()
    finally:
        os.umask(old)


if __name__ == "__main__":
    main()
