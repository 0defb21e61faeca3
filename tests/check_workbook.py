#!/usr/bin/env python3
"""korlix-table's workbooks read back with openpyxl: every cell equals the
wide CSV table of the same run (numbers as numbers, dates as dates, empty
cells empty), the header row is frozen and filtered, and the charts point at
the right ranges (openpyxl does not load charts: their XML is read).

    check_workbook.py [--launcher WORD]... KORLIX_TABLE EXAMPLE

Exits 0 when every check holds, 1 with the failures listed otherwise.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

failures = []


def check(holds, what):
    if not holds:
        failures.append(what)


def run(command, *arguments):
    done = subprocess.run(command + list(arguments), capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def csv_rows(text):
    """The wide table's rows: labels here hold no commas or quotes."""
    return [line.split(",") for line in text.replace("\r\n", "\n").splitlines()]


def compare_cells(workbook_path, csv_text, name):
    """Every cell of sheet "series" against the CSV table."""
    book = openpyxl.load_workbook(workbook_path)
    check(book.sheetnames == ["series", "charts"], f"{name}: sheets {book.sheetnames}")
    sheet = book["series"]
    rows = csv_rows(csv_text)
    cells = list(sheet.iter_rows(values_only=True))
    check(len(cells) == len(rows), f"{name}: {len(cells)} rows, the CSV has {len(rows)}")
    for r, (row, expected) in enumerate(zip(cells, rows)):
        check(len(row) == len(expected), f"{name}: row {r + 1} has {len(row)} cells, the CSV {len(expected)}")
        for c, (cell, text) in enumerate(zip(row, expected)):
            where = f"{name}: cell {r + 1},{c + 1} ({cell!r} against {text!r})"
            if r == 0:
                check(cell == text, where)
            elif c == 0 and re.fullmatch(r"\d{4}-\d{2}-\d{2}", text):
                check(isinstance(cell, datetime.datetime) and cell.date().isoformat() == text, where)
            elif c == 0 and re.fullmatch(r"-?\d+\.\d+", text):
                check(isinstance(cell, (int, float)) and abs(cell - float(text)) < 1e-9, where)
            elif c == 0:
                check((cell or "") == text, where)
            elif text == "":
                check(cell is None, where)
            else:
                check(isinstance(cell, (int, float)) and "%.6f" % cell == text, where)
    check(sheet.freeze_panes == "A2", f"{name}: frozen at {sheet.freeze_panes}")
    last_column = openpyxl.utils.get_column_letter(len(rows[0]))
    check(sheet.auto_filter.ref == f"A1:{last_column}1", f"{name}: autofilter {sheet.auto_filter.ref}")
    return len(rows)


def charts_of(workbook_path):
    """Each chart's kind, title and the ranges of its series."""
    charts = []
    with zipfile.ZipFile(workbook_path) as z:
        names = sorted((n for n in z.namelist() if re.fullmatch(r"xl/charts/chart\d+\.xml", n)),
                       key=lambda n: int(re.search(r"\d+", n).group()))
        for n in names:
            xml = z.read(n).decode("utf-8")
            kind = "scatter" if "<c:scatterChart>" in xml else "line" if "<c:lineChart>" in xml else "other"
            title = "".join(re.findall(r"<a:t>([^<]*)</a:t>", xml.split("<c:plotArea>")[0]))
            ranges = re.findall(r"<c:f>([^<]*)</c:f>", xml)
            date_axis = "yyyy-mm-dd" in xml
            charts.append((kind, title, ranges, date_axis))
    return charts


def label_cells(workbook_path, sheet, column, count):
    """The raw cells of one column below the header, as the sheet's XML
    holds them: a number's text, or "s:" and an inline string's text."""
    with zipfile.ZipFile(workbook_path) as z:
        xml = z.read("xl/worksheets/" + sheet).decode("utf-8")
    cells = []
    for row in range(2, count + 2):
        match = re.search(r'<c r="%s%d"[^>]*>(.*?)</c>' % (column, row), xml)
        if not match:
            cells.append(None)
        elif "<is>" in match.group(1):
            cells.append("s:" + re.search(r"<t[^>]*>([^<]*)</t>", match.group(1)).group(1))
        else:
            cells.append(re.search(r"<v>([^<]*)</v>", match.group(1)).group(1))
    return cells


def transient(steps, label, nodes=3, types=("POTE", "KONZ")):
    text = "h\nh\nh\nh\nh\nh\nNUM     6\n"
    for step in range(steps):
        text += label(step)
        for t, type_ in enumerate(types):
            text += type_ + "\n"
            line = ""
            for node in range(1, nodes + 1):
                line += "%6d%10.4f" % (node, 10 * t + node + step / 8)
                if node % 5 == 0 or node == nodes:
                    text += line + "\n"
                    line = ""
    return text


def main():
    arguments = sys.argv[1:]
    launcher = []
    while arguments[0] == "--launcher":
        launcher.append(arguments[1])
        arguments = arguments[2:]
    program, example = arguments
    table = launcher + [program]
    with tempfile.TemporaryDirectory(prefix="korlix-workbook-") as folder:
        return check_in(table, example, folder)


def check_in(table, example, folder):

    def path(name):
        return os.path.join(folder, name)

    def both(name, *arguments):
        """The same run as CSV and as a workbook."""
        status, csv_text, errors = run(table, *arguments)
        check(status == 0, f"{name}: the CSV run exits {status}: {errors}")
        status, _, errors = run(table, *arguments, "-o", path(name + ".xlsx"))
        check(status == 0, f"{name}: the workbook run exits {status}: {errors}")
        return compare_cells(path(name + ".xlsx"), csv_text, name), charts_of(path(name + ".xlsx"))

    # The bundled example: a dated first step, then model times (a line chart).
    rows, charts = both("example", example, "W7=POTE:7", "POTE:3", "KONZ:7", "KONZ:99")
    check([c[:2] for c in charts] == [("line", "POTE"), ("line", "KONZ")], f"example: charts {charts}")
    check(charts and charts[0][2] == ["series!$B$1", "series!$A$2:$A$5", "series!$B$2:$B$5",
                                      "series!$C$1", "series!$A$2:$A$5", "series!$C$2:$C$5"],
          f"example: ranges {charts[0][2] if charts else None}")

    # Model times only: scatter charts, so that uneven steps are spaced truly.
    with open(path("model.trn"), "w") as f:
        f.write(transient(7, lambda s: "ZEIT\n%g\n" % (s * s / 4)))
    rows, charts = both("model", path("model.trn"), "POTE:1..3", "KONZ:2")
    check([(c[0], c[3]) for c in charts] == [("scatter", False), ("scatter", False)], f"model: charts {charts}")

    # Dates only: scatter charts whose axis shows dates.
    with open(path("dates.trn"), "w") as f:
        f.write(transient(5, lambda s: "DATUM\n2026-0%d-1%d 00:00\n" % (1 + s, s)))
    rows, charts = both("dates", path("dates.trn"), "POTE:1,2")
    check([(c[0], c[3]) for c in charts] == [("scatter", True)], f"dates: charts {charts}")

    # 300 series of one type: charts of 255 and 45.
    with open(path("wide.trn"), "w") as f:
        f.write(transient(3, lambda s: "ZEIT\n%d\n" % s, nodes=300, types=("POTE",)))
    rows, charts = both("wide", path("wide.trn"), "POTE:1..300")
    check([(c[1], len(c[2]) // 3) for c in charts] == [("POTE (1 of 2)", 255), ("POTE (2 of 2)", 45)],
          f"wide: charts {[(c[1], len(c[2]) // 3) for c in charts]}")

    # Observations: the table as numbers and dates, one chart per series from
    # its observations in the order of their times.
    with open(path("obs.csv"), "w") as f:
        f.write("name,series,time,observed\nh7_a,W7,0.75,96.0\n,W7,2026-12-02 06:00,95.5\n,W12,2.5,92.8\n,W7,0.6,96.01\n")
    observing = [example, "W7=POTE:7", "W12=POTE:12", "--observations", path("obs.csv"), "--start", "2026-12-01"]
    status, csv_text, errors = run(table, *observing)
    check(status == 0, f"observations: the CSV run exits {status}: {errors}")
    status, _, errors = run(table, *observing, "-o", path("obs.xlsx"))
    check(status == 0, f"observations: the workbook run exits {status}: {errors}")
    book = openpyxl.load_workbook(path("obs.xlsx"))
    check(book.sheetnames == ["observations", "fit", "charts", "chart data"], f"observations: sheets {book.sheetnames}")
    cells = list(book["observations"].iter_rows(values_only=True))
    rows = csv_rows(csv_text)
    check(len(cells) == len(rows), f"observations: {len(cells)} rows, the CSV has {len(rows)}")
    for r, (row, expected) in enumerate(zip(cells[1:], rows[1:]), start=2):
        where = f"observations: row {r} {row!r} against {expected!r}"
        check(row[0] == expected[0] and row[1] == expected[1], where)
        if re.fullmatch(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}", expected[2]):
            check(isinstance(row[2], datetime.datetime) and row[2].strftime("%Y-%m-%d %H:%M") == expected[2], where)
        else:
            check(row[2] == float(expected[2]), where)
        for c in (3, 4, 5):
            check((row[c] is None and expected[c] == "") or "%.6f" % row[c] == "%.6f" % float(expected[c]), where)
    charts = charts_of(path("obs.xlsx"))
    check([(c[1], c[2]) for c in charts] == [
        ("W7", ["'chart data'!$A$2:$A$4", "'chart data'!$B$2:$B$4", "'chart data'!$A$2:$A$4", "'chart data'!$C$2:$C$4"]),
        ("W12", ["'chart data'!$D$2", "'chart data'!$E$2", "'chart data'!$D$2", "'chart data'!$F$2"])],
        f"observations: charts {charts}")
    # Differences and the fit: the observation sheet's reference columns,
    # and sheet "fit" holding what --fit writes.
    with open(path("diff.csv"), "w") as f:
        f.write("name,series,time,observed,reference_time,reference_series,weight,group\n"
                "dd7,W7,2.5,-2.0,2026-12-01,,2,\nh7,W7,0.75,96.0,,,1.5,heads\nh12,W12,2.5,92.8,,,,heads\n"
                "dh,W7,1.0,1.0,,W12,,\n")
    differing = [example, "W7=POTE:7", "W12=POTE:12", "--observations", path("diff.csv"), "--start", "2026-12-01",
                 "--fit", path("diff_fit.csv"), "--allow-missing"]
    # Without --allow-missing, the drawdown past the records fails the run,
    # as a CSV table's does.
    status, _, errors = run(table, *differing[:-1], "-o", path("failed.xlsx"))
    check(status == 1 and "1 observation has no simulated value" in errors and "dd7" in errors,
          f"an observation without a value: the workbook run exits {status}: {errors}")
    status, _, errors = run(table, *differing, "-o", path("diff.xlsx"))
    check(status == 0, f"differences: the workbook run exits {status}: {errors}")
    book = openpyxl.load_workbook(path("diff.xlsx"))
    cells = list(book["observations"].iter_rows(values_only=True))
    check(cells[0][6:] == ("reference_series", "reference_time") and cells[1][7] == "2026-12-01"
          and cells[4][6] == "W12", f"differences: observation sheet {cells}")
    with open(path("diff_fit.csv")) as f:
        fit_rows = csv_rows(f.read())
    fit_cells = list(book["fit"].iter_rows(values_only=True))
    check(len(fit_cells) == len(fit_rows), f"fit: {len(fit_cells)} rows, the CSV has {len(fit_rows)}")
    for r, (row, expected) in enumerate(zip(fit_cells, fit_rows)):
        for c, (cell, text) in enumerate(zip(row, expected)):
            where = f"fit: cell {r + 1},{c + 1} ({cell!r} against {text!r})"
            if r == 0 or c == 0:
                check(cell == text, where)
            elif text == "":
                check(cell is None, where)
            else:
                check(isinstance(cell, (int, float)) and abs(cell - float(text)) < 5e-7, where)

    status, _, errors = run(table, *observing, "-o", path("obs.xlsx"), "--instructions", path("obs.ins"))
    check(status == 2 and "takes no workbook" in errors, f"observations with instructions: {status} {errors!r}")

    # What a workbook cannot hold, or where it cannot go.
    for name, arguments, status_wanted, says in [
        ("too many columns", [example, "POTE:1..16384", "-o", path("big.xlsx")], 2, "--format long"),
        ("standard output", [example, "POTE:1", "--format", "xlsx"], 2, "never goes to standard output"),
        ("the source", [example, "POTE:1", "--format", "xlsx", "-o", example], 1, "is the transient file itself"),
    ]:
        status, _, errors = run(table, *arguments)
        check(status == status_wanted and says in errors, f"{name}: exit {status}, {errors!r}")
    check(not os.path.exists(path("big.xlsx")), "too many columns: a file was made")

    # Excel's own day numbers: 1900-01-01 is day 1, and Excel counts a
    # 1900-02-29 that never was; a date before 1900 stays the label's text,
    # in the series sheet and in the observation sheets alike.
    days = ["1850-06-01", "1899-12-31", "1900-01-01", "1900-02-28", "1900-03-01", "2026-12-01"]
    with open(path("old.trn"), "w") as f:
        f.write(transient(len(days), lambda s: "DATUM\n%s\n" % days[s], nodes=1, types=("POTE",)))
    status, _, errors = run(table, path("old.trn"), "POTE:1", "-o", path("old.xlsx"))
    check(status == 0, f"old dates: exit {status}: {errors}")
    wanted = ["s:1850-06-01", "s:1899-12-31", "1", "59", "61", "46357"]
    check(label_cells(path("old.xlsx"), "sheet1.xml", "A", len(days)) == wanted,
          f"old dates: labels {label_cells(path('old.xlsx'), 'sheet1.xml', 'A', len(days))}")
    with open(path("old.csv"), "w") as f:
        f.write("series,time\n" + "".join("POTE:1,%s\n" % d for d in days))
    status, _, errors = run(table, path("old.trn"), "--observations", path("old.csv"), "-o", path("old_obs.xlsx"))
    check(status == 0, f"old observations: exit {status}: {errors}")
    for sheet, column in (("sheet1.xml", "C"), ("sheet4.xml", "A")):
        cells = label_cells(path("old_obs.xlsx"), sheet, column, len(days))
        check(cells == wanted, f"old observations: {sheet} {cells}")

    # More series than one chart data sheet holds (three columns each): the
    # rest go on to a second sheet, and every chart points at its own.
    with open(path("many.csv"), "w") as f:
        f.write("series,time\n" + "".join("POTE:%d,1\n" % n for n in range(1, 5463)))
    status, _, errors = run(table, example, "--observations", path("many.csv"), "--start", "2026-12-01",
                            "-o", path("many.xlsx"), "--allow-missing")
    check(status == 0, f"5,462 series: exit {status}: {errors[:300]}")
    if status == 0:
        with zipfile.ZipFile(path("many.xlsx")) as z:
            book = z.read("xl/workbook.xml").decode("utf-8")
            last_chart = max((n for n in z.namelist() if re.fullmatch(r"xl/charts/chart\d+\.xml", n)),
                             key=lambda n: int(re.search(r"\d+", n).group()))
            ranges = re.findall(r"<c:f>([^<]*)</c:f>", z.read(last_chart).decode("utf-8"))
        sheets = re.findall(r'<sheet name="([^"]*)"', book)
        check(sheets == ["observations", "fit", "charts", "chart data", "chart data 2"], f"5,462 series: sheets {sheets}")
        check(ranges[:2] == ["'chart data 2'!$A$2", "'chart data 2'!$B$2"], f"5,462 series: the last chart {ranges}")

    # A file the run reads is never its workbook.
    with open(path("wells.xlsx"), "w") as f:
        f.write("W7=POTE:7\n")
    status, _, errors = run(table, example, "--series-file", path("wells.xlsx"), "-o", path("wells.xlsx"))
    with open(path("wells.xlsx")) as f:
        kept = f.read()
    check(status == 1 and "is the series file itself" in errors and kept == "W7=POTE:7\n",
          f"series file as the workbook: exit {status}, {errors!r}, {kept!r}")

    # A table longer than a sheet: cut at Excel's last row, said, and still
    # a valid workbook with every row that fits.
    if "--long" in os.environ.get("KORLIX_WORKBOOK_CHECKS", "--long"):
        with open(path("long.trn"), "w") as f:
            f.write("h\nh\nh\nh\nh\nh\nNUM     6\n")
            f.write("".join("ZEIT\n%d\nPOTE\n     1%10d\n" % (s, s) for s in range(1_048_600)))
        status, _, errors = run(table, path("long.trn"), "POTE:1", "-o", path("long.xlsx"))
        check(status == 1 and "1,048,576" in errors and '"1048574"' in errors.replace(".000000", ""),
              f"long: exit {status}, {errors!r}")
        sheet = openpyxl.load_workbook(path("long.xlsx"), read_only=True)["series"]
        check(sheet.max_row == 1_048_576, f"long: {sheet.max_row} rows")

        # More observations than a sheet's rows: refused before the scan.
        with open(path("rows.csv"), "w") as f:
            f.write("series,time\n" + "POTE:1,1\n" * 1_048_576)
        status, _, errors = run(table, path("long.trn"), "--observations", path("rows.csv"), "-o", path("rows.xlsx"))
        check(status == 2 and "1,048,575 observations" in errors and not os.path.exists(path("rows.xlsx")),
              f"too many observations: exit {status}, {errors!r}")

    for failure in failures:
        print("FAILED:", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
