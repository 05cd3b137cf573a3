#!/usr/bin/python3
"""Runs one command over WinRM with python3-winrm, an independent client, and
writes what it got as JSON to a file.

    winrm_client.py URL CA_FILE USER PASSWORD RESULT_FILE COMMAND [ARGUMENT...]

The endpoint's certificate is checked against CA_FILE only; the account is
sent with HTTP Basic over that checked TLS connection.
"""

import json
import sys

import winrm


def main():
    url, ca_file, user, password, result_file, command = sys.argv[1:7]
    arguments = sys.argv[7:]
    session = winrm.Session(url, auth=(user, password), transport="basic",
                            server_cert_validation="validate", ca_trust_path=ca_file)
    result = session.run_cmd(command, arguments)
    with open(result_file, "w", encoding="utf-8") as out:
        json.dump({"status_code": result.status_code,
                   "std_out": result.std_out.decode("utf-8"),
                   "std_err": result.std_err.decode("utf-8")}, out)


if __name__ == "__main__":
    main()
