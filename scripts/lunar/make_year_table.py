#!/usr/bin/python3
"""Builds the table of Chinese lunar year codes (1899 to 2100) kept in
src/effects/modChineseDate_table.inc.

Source: the Chinese calendar of python3-lunardate (lunar years 1900 to 2099),
cross-checked day by day against liblunar-date (lunar years 1900 to 2100).
Years 1899 and 2100 lie outside the first source; their codes are the
published ones below, checked against liblunar-date where it reaches.
Where the two sources disagree, the year is decided by the majority of three,
the third being Emacs's astronomical Chinese calendar (emacs_dump.el, run with
`emacs --batch`; install emacs-nox to regenerate); without a majority the
script stops and names the years.

Each code is 7 upper-case hexadecimal digits: the twelve regular month
lengths (bit set = 30 days, month 1 in the highest bit), the leap month's
length bit, the number of the month the leap month follows (0 = none), and
the Gregorian date of the lunar new year as 100 x month + day.

Usage: make_year_table.py [--check]
  --check  only compare with the table in the source tree, write nothing.
"""
import ctypes
import datetime
import os
import sys

from lunardate import LunarDate

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "src", "effects", "modChineseDate_table.inc")

# Codes published for the years the sources do not cover, and those the
# table must reproduce exactly.
KNOWN = {
    1899: "AB500D2",
    1900: "4BD0883",
    1984: "B270ACA",
    2008: "92D00CF",
    2009: "CAB057E",
    2033: "4AF0B83",
    2100: "D5200D1",
}


class LibLunar:
    """Day-by-day conversion through liblunar-date."""

    def __init__(self):
        self.lib = ctypes.CDLL("liblunar-date-3.0.so.1")
        self.glib = ctypes.CDLL("libglib-2.0.so.0")
        self.lib.lunar_date_new.restype = ctypes.c_void_p
        self.lib.lunar_date_set_solar_date.argtypes = [
            ctypes.c_void_p, ctypes.c_uint16, ctypes.c_int, ctypes.c_uint8, ctypes.c_uint8,
            ctypes.POINTER(ctypes.c_void_p)]
        self.lib.lunar_date_strftime.restype = ctypes.c_void_p
        self.lib.lunar_date_strftime.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.glib.g_free.argtypes = [ctypes.c_void_p]
        self.glib.g_error_free.argtypes = [ctypes.c_void_p]
        self.date = self.lib.lunar_date_new()

    def __call__(self, d):
        err = ctypes.c_void_p(None)
        self.lib.lunar_date_set_solar_date(self.date, d.year, d.month, d.day, 0, ctypes.byref(err))
        if err.value:
            self.glib.g_error_free(err)
            return None
        p = self.lib.lunar_date_strftime(self.date, b"%(nian) %(yue) %(ri)")
        text = ctypes.string_at(p).decode()
        self.glib.g_free(p)
        y, m, day = text.split()
        leap = m.startswith("*")
        return int(y), int(m.lstrip("*")), int(day), leap


class EmacsCalendar:
    """Day-by-day conversion read from Emacs's calendar for a range of years."""

    def __init__(self, first, last):
        import subprocess
        script = os.path.join(HERE, "emacs_dump.el")
        out = subprocess.run(["emacs", "--batch", "-l", script, "--eval", "(dv-dump %d %d)" % (first, last)],
                             check=True, capture_output=True, text=True).stdout
        self.days = {}
        for line in out.splitlines():
            gy, gm, gd, ly, lm, ld = line.split()
            leap = float(lm) != int(float(lm))
            self.days[datetime.date(int(gy), int(gm), int(gd))] = (int(ly), int(float(lm)), int(ld), leap)

    def __call__(self, d):
        return self.days.get(d)


def lunardate_source(d):
    try:
        ld = LunarDate.fromSolarDate(d.year, d.month, d.day)
    except ValueError:
        return None
    return ld.year, ld.month, ld.day, bool(ld.isLeapMonth)


def year_code(convert, year):
    """The code of lunar year `year` read off a converter, or None."""
    # The first day the source puts in the lunar year; a source whose range
    # starts a few days into the year still gives the year's new-year date.
    d = datetime.date(year, 1, 1)
    while d <= datetime.date(year, 3, 1):
        r = convert(d)
        if r is not None and r[0] == year:
            break
        d += datetime.timedelta(days=1)
    r = convert(d)
    if r is None or r[0] != year or r[1] != 1 or r[3]:
        return None
    new_year = d - datetime.timedelta(days=r[2] - 1)
    months = [[1, False, r[2] - 1]]  # [month, leap, length]
    while True:
        r = convert(d)
        if r is None or (d - new_year).days > 400:
            return None
        y, m, day, leap = r
        # A source past the end of its range starts the same year again: the
        # year ends where its first day comes round.
        if y != year or (m, day, leap) == (1, 1, False) and d != new_year:
            break
        if day > 30:
            return None
        if day == 1 and d != new_year:
            months.append([m, leap, 0])
        months[-1][2] += 1
        d += datetime.timedelta(days=1)
    bits = 0
    leap_after = 0
    leap_bit = 0
    for m, leap, length in months:
        if length not in (29, 30):
            raise SystemExit("year %d: month %d has %d days" % (year, m, length))
        if leap:
            leap_after = m
            leap_bit = 1 if length == 30 else 0
        elif length == 30:
            bits |= 1 << (12 - m)
    return "%03X%X%X%02X" % (bits, leap_bit, leap_after, new_year.month * 100 + new_year.day)


def agrees_day_by_day(convert, year, code):
    """Whether a source gives the lunar dates the code describes, for every
    day of the year that the source covers (at least one)."""
    bits = int(code[0:3], 16)
    months = [(i + 1, False, 29 + ((bits >> (11 - i)) & 1)) for i in range(12)]
    leap_after = int(code[4], 16)
    if leap_after:
        months.insert(leap_after, (leap_after, True, 29 + int(code[3])))
    d = new_year_date(year, code)
    covered = 0
    for m, leap, length in months:
        for day in range(1, length + 1):
            r = convert(d)
            if r is not None:
                if r != (year, m, day, leap):
                    return False
                covered += 1
            d += datetime.timedelta(days=1)
    return covered > 0


def code_days(code):
    """Number of days of a lunar year by its code."""
    bits = int(code[0:3], 16)
    days = sum(29 + ((bits >> (11 - i)) & 1) for i in range(12))
    if int(code[4], 16):
        days += 29 + int(code[3])
    return days


def new_year_date(year, code):
    v = int(code[5:7], 16)
    return datetime.date(year, v // 100, v % 100)


def main():
    check = "--check" in sys.argv
    lib = LibLunar()
    codes = {}
    disagreements = []
    for year in range(1899, 2101):
        first = year_code(lunardate_source, year) if 1900 <= year <= 2099 else None
        second = year_code(lib, year) if 1900 <= year <= 2100 else None
        if first is None:
            code = KNOWN[year]
            if 1900 <= year <= 2100 and not agrees_day_by_day(lib, year, code):
                disagreements.append((year, code, second))
        elif second is not None and first != second:
            votes = [first, second, year_code(EmacsCalendar(year, year), year)]
            winner = [c for c in (first, second) if votes.count(c) >= 2]
            if not winner:
                disagreements.append((year, first, second))
                code = first
            else:
                code = winner[0]
                print("year %d: %s (lunardate) / %s (liblunar-date) / %s (Emacs) -> %s by majority"
                      % (year, first, second, votes[2], code))
        else:
            code = first
        codes[year] = code
    if disagreements:
        for y, a, b in disagreements:
            print("year %d: sources disagree: %s / %s" % (y, a, b), file=sys.stderr)
        raise SystemExit("unresolved disagreements")
    for year, code in KNOWN.items():
        if codes[year] != code:
            raise SystemExit("year %d: derived %s, published %s" % (year, codes[year], code))
    for year in range(1899, 2100):
        gap = (new_year_date(year + 1, codes[year + 1]) - new_year_date(year, codes[year])).days
        if gap != code_days(codes[year]):
            raise SystemExit("year %d: months hold %d days, new years are %d apart" % (year, code_days(codes[year]), gap))
    text = ",".join(codes[y] for y in range(1899, 2101))
    assert len(text) == 1615
    body = ("// Generated by scripts/lunar/make_year_table.py; do not edit by hand.\n"
            "// One code per lunar year from 1899 to 2100, comma separated.\n")
    lines = [text[i:i + 96] for i in range(0, len(text), 96)]
    body += "\n".join('"%s"' % line for line in lines) + "\n"
    if check:
        with open(TABLE) as f:
            if f.read() != body:
                raise SystemExit("the table in the source tree differs from the sources")
        print("table matches")
        return
    with open(TABLE, "w") as f:
        f.write(body)
    print("wrote %s" % TABLE)


if __name__ == "__main__":
    main()
