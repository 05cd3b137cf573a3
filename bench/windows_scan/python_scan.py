#!/usr/bin/python3
"""Runs twelve commands over WinRM with python3-winrm, one after another in
one session, as a scan of the twelve pages does, and prints the seconds the
twelve took (the interpreter's start left out).

    python_scan.py URL CA_FILE USER PASSWORD
"""

import sys
import time

import winrm


def main():
    url, ca_file, user, password = sys.argv[1:5]
    start = time.perf_counter()
    session = winrm.Session(url, auth=(user, password), transport="basic",
                            server_cert_validation="validate", ca_trust_path=ca_file)
    received = 0
    for page in range(12):
        result = session.run_cmd("powershell.exe", ["-Page", str(page)])
        if result.status_code != 0 or b"OV_DIAGNOSTIC " not in result.std_out:
            sys.exit("page %d failed" % page)
        received += len(result.std_out)
    print(time.perf_counter() - start, received)


if __name__ == "__main__":
    main()
