#!/usr/bin/env python3
"""Load for the collector benchmark: posts per second, a backlog of dumps to analyse, a
database of many reports, and the time of the groups page.

  collector_load.py posts <url> <seconds>
  collector_load.py alternate <url A> <url B> <seconds> <slice seconds>
  collector_load.py backlog <url> <dump file> <count>
  collector_load.py queued <database>
  collector_load.py fill <database> <reports> <groups>
  collector_load.py page <origin> <path> <password> <runs>
"""
import base64
import http.client
import io
import sqlite3
import statistics
import sys
import time
import urllib.parse
import zipfile

REPORT_TYPE = "application/x-orvane-fatal error-report"
REPORT = (
    "<?xml version=\"1.0\"?><!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF 1.0//EN'"
    " 'http://dtd.invalid/nvnsf.dtd'><RPN><SignonMsgsRq version=\"1\"><SignonUserRq"
    " trnUID=\"0B1C2D3E-0000-1111-2222-333344445555\"><UserLogin>u</UserLogin><UserPass>p"
    "</UserPass></SignonUserRq></SignonMsgsRq><NVNSFMsgsRq version=\"1\"><CustomerReportAddRq"
    " trnUID=\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"><ReportInfo><ReportType>Fatal Error"
    "</ReportType></ReportInfo><ProductInfo><ProductName>Bench</ProductName><ProductVersion>1.0"
    "</ProductVersion></ProductInfo></CustomerReportAddRq></NVNSFMsgsRq></RPN>")


# A stored analysis of about the size a real one has (50 threads of a few frames).
ANALYSIS = "walked\t1\n" + "frame\t0x7f0000001234\tlibc.so.6\t0x1234\tpoll\t\t0\tcfi\n" * 60


def connection(url):
    parts = urllib.parse.urlsplit(url)
    return http.client.HTTPConnection(parts.hostname, parts.port), parts


def post(url, body, query=""):
    conn, parts = connection(url)
    conn.request("POST", parts.path + query, body=body, headers={"Content-Type": REPORT_TYPE})
    answer = conn.getresponse()
    text = answer.read().decode("utf-8", "replace")
    conn.close()
    if answer.status != 200:
        raise RuntimeError(f"post answered {answer.status}: {text}")
    return text


def report_id(answer):
    return int(answer.split("<ReportID>")[1].split("</ReportID>")[0])


def posts(url, seconds):
    end = time.monotonic() + seconds
    count = 0
    start = time.monotonic()
    while time.monotonic() < end:
        post(url, REPORT)
        count += 1
    print(f"{count / (time.monotonic() - start):.0f}")


def alternate(url_a, url_b, seconds, slice_seconds):
    """Posts to A and to B in turns of slice_seconds each, so that both see the same machine;
    prints the posts per second of each."""
    counts = {url_a: 0, url_b: 0}
    spent = {url_a: 0.0, url_b: 0.0}
    end = time.monotonic() + seconds
    url = url_a
    while time.monotonic() < end:
        start = time.monotonic()
        while time.monotonic() - start < slice_seconds:
            post(url, REPORT)
            counts[url] += 1
        spent[url] += time.monotonic() - start
        url = url_b if url == url_a else url_a
    print(f"{counts[url_a] / spent[url_a]:.0f} {counts[url_b] / spent[url_b]:.0f}")


def backlog(url, dump_file, count):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Report.xml", "<UploadData/>")
        with open(dump_file, "rb") as dump:
            archive.writestr("MemDump.dmp", dump.read())
    payload = buffer.getvalue()
    for _ in range(count):
        rid = report_id(post(url, REPORT))
        post(url, payload, f"?reportid={rid}")


def queued(database):
    db = sqlite3.connect(database, timeout=10)
    print(db.execute("SELECT count(*) FROM triage_queue").fetchone()[0])


def fill(database, reports, groups):
    db = sqlite3.connect(database, timeout=30)
    db.execute("BEGIN")
    for g in range(groups):
        db.execute("INSERT INTO crash_groups (id, signature, exception, crashing_function,"
                   " report_count, first_seen, last_seen) VALUES (?, ?, 'SIGSEGV', ?, 0, '', '')",
                   (g + 1, f"SIGSEGV | Function{g} | main", f"Function{g}"))
    for r in range(reports):
        group = r % groups + 1
        at = f"2026-01-{1 + r % 28:02d}T{r % 24:02d}:00:{r % 60:02d}Z"
        version = f"1.{r % 5}"
        cursor = db.execute(
            "INSERT INTO reports (received_at, remote_address, content_type, report_type, trn_uid,"
            " product_name, xml, product_version) VALUES (?, '127.0.0.1', ?, 'Fatal Error', 'x',"
            " ?, '<RPN/>', ?)", (at, REPORT_TYPE, f"Product{r % 3}", version))
        db.execute("INSERT INTO crashes (report_id, walked, reason, exception, signature,"
                   " crashing_function, analysis, analyzed_at, group_id, product_name,"
                   " product_version, report_type, received_at) VALUES (?, 1, '', 'SIGSEGV', ?,"
                   " ?, ?, ?, ?, ?, ?, 'Fatal Error', ?)",
                   (cursor.lastrowid, f"SIGSEGV | Function{group - 1} | main",
                    f"Function{group - 1}", ANALYSIS, at, group, f"Product{r % 3}", version, at))
        db.execute("UPDATE crash_groups SET report_count = report_count + 1,"
                   " first_seen = CASE WHEN first_seen = '' OR ? < first_seen THEN ? ELSE first_seen END,"
                   " last_seen = max(last_seen, ?) WHERE id = ?", (at, at, at, group))
        db.execute("INSERT INTO group_versions (group_id, product_version, report_count)"
                   " VALUES (?, ?, 1) ON CONFLICT (group_id, product_version) DO UPDATE SET"
                   " report_count = report_count + 1", (group, version))
    db.commit()


def page(origin, path, password, runs):
    auth = "Basic " + base64.b64encode(f"bench:{password}".encode()).decode()
    times = []
    for _ in range(runs):
        conn, _ = connection(origin)
        start = time.perf_counter()
        conn.request("GET", path, headers={"Authorization": auth})
        answer = conn.getresponse()
        body = answer.read()
        times.append((time.perf_counter() - start) * 1000)
        conn.close()
        if answer.status != 200:
            raise RuntimeError(f"{path} answered {answer.status}")
    print(f"{statistics.median(times):.1f} {len(body)}")


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "posts":
        posts(args[0], float(args[1]))
    elif command == "alternate":
        alternate(args[0], args[1], float(args[2]), float(args[3]))
    elif command == "backlog":
        backlog(args[0], args[1], int(args[2]))
    elif command == "queued":
        queued(args[0])
    elif command == "fill":
        fill(args[0], int(args[1]), int(args[2]))
    elif command == "page":
        page(args[0], args[1], args[2], int(args[3]))
