#!/usr/bin/python3
"""Builds the table of Chinese lunar year codes (1899 to 2100) kept in
src/effects/modChineseDate_table.inc, from astronomy.

The months are computed here, with the Python standard library only:
- new moons: the mean lunation with the periodic terms and the planetary
  arguments of J. Meeus, Astronomical Algorithms (2nd ed.), chapter 49;
- the principal solar terms (apparent solar longitude a multiple of 30
  degrees): the Earth's heliocentric longitude from the abridged VSOP87
  series of the same book (Appendix III), reduced to the FK5 frame, with
  nutation in longitude (chapter 22, the four main terms) and aberration
  (chapter 25); solved for the time by Newton steps;
- Delta T (dynamical minus universal time): the polynomials of F. Espenak
  and J. Meeus (Five Millennium Canon of Solar Eclipses, 2006);
- the civil day: UTC+8, and before 1929 Beijing's local mean time
  (UTC+7:45:40). A month begins on the day of its new moon.

Numbering: the month holding the winter solstice is month 11. When 13 new
moons begin between two months 11, the first of them holding no principal
term is the leap month and takes the number of the month before it.

Where a deciding new moon or term lies within a few minutes of midnight, the
computation cannot settle the day; those years take the published calendar
(Purple Mountain Observatory, as collected by the Hong Kong Observatory) from
PUBLISHED below, and the tests name them.

Each code is 7 upper-case hexadecimal digits: the twelve regular month
lengths (bit set = 30 days, month 1 in the highest bit), the leap month's
length bit, the number of the month the leap month follows (0 = none), and
the Gregorian date of the lunar new year as 100 x month + day.

Usage: make_year_table.py [--check | --months]
  (none)    write the table.
  --check   compare the table in the source tree with the computation, then
            compare the computation day by day with each outside calendar
            that is installed (python3-lunardate, liblunar-date, Emacs's
            calendar; emacs-nox) and list every year they disagree on with
            the new moon and principal term times that decide it. Writes
            nothing; fails when the table differs from the computation.
  --months  print the computed months, without the published corrections,
            one a line: start date, month number, "L" for a leap month or
            "-", and the local time of the new moon.
"""
import bisect
import datetime
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "src", "effects", "modChineseDate_table.inc")

FIRST_YEAR = 1899
LAST_YEAR = 2100

# Codes the table must reproduce exactly.
KNOWN = {
    1899: "AB500D2",
    1900: "4BD0883",
    1984: "B270ACA",
    2008: "92D00CF",
    2009: "CAB057E",
    2033: "4AF0B83",
    2100: "D5200D1",
}

# Years whose deciding event lies within a few minutes of midnight: the
# published calendar decides. Filled from the comparison that --check prints.
PUBLISHED = {
    # New moon on 23 April 1906 at 23:52 Beijing mean time (00:06 at UTC+8):
    # the published calendar begins month 4 on the 24th, month 3 has 30 days.
    1906: "655147D",
}

# A new moon or principal term closer than this to midnight (local time) does
# not settle its day: the error of the series and of Delta T is about a minute.
NEAR_MIDNIGHT_MINUTES = 10

J2000 = 2451545.0
DEG = math.pi / 180.0


# ---------------------------------------------------------------- time scales

def julian_day(dt):
    """Julian day of a naive datetime (proleptic Gregorian)."""
    return dt.toordinal() + 1721424.5 + (dt.hour * 3600 + dt.minute * 60 + dt.second + dt.microsecond / 1e6) / 86400.0


def datetime_of(jd):
    days = jd - 1721424.5
    ordinal = int(math.floor(days))
    return datetime.datetime.fromordinal(ordinal) + datetime.timedelta(seconds=round((days - ordinal) * 86400.0))


def delta_t(jd):
    """Delta T in seconds (Espenak and Meeus)."""
    y = 2000.0 + (jd - J2000) / 365.25
    if y < 1900:
        t = y - 1860
        return 7.62 + 0.5737 * t - 0.251754 * t ** 2 + 0.01680668 * t ** 3 - 0.0004473624 * t ** 4 + t ** 5 / 233174
    if y < 1920:
        t = y - 1900
        return -2.79 + 1.494119 * t - 0.0598939 * t ** 2 + 0.0061966 * t ** 3 - 0.000197 * t ** 4
    if y < 1941:
        t = y - 1920
        return 21.20 + 0.84493 * t - 0.076100 * t ** 2 + 0.0020936 * t ** 3
    if y < 1961:
        t = y - 1950
        return 29.07 + 0.407 * t - t ** 2 / 233 + t ** 3 / 2547
    if y < 1986:
        t = y - 1975
        return 45.45 + 1.067 * t - t ** 2 / 260 - t ** 3 / 718
    if y < 2005:
        t = y - 2000
        return (63.86 + 0.3345 * t - 0.060374 * t ** 2 + 0.0017275 * t ** 3 + 0.000651814 * t ** 4
                + 0.00002373599 * t ** 5)
    if y < 2050:
        t = y - 2000
        return 62.92 + 0.32217 * t + 0.005589 * t ** 2
    return -20 + 32 * ((y - 1820) / 100) ** 2 - 0.5628 * (2150 - y)


BEIJING_MEAN_TIME = datetime.timedelta(hours=7, minutes=45, seconds=40)
CHINA_STANDARD_TIME = datetime.timedelta(hours=8)


def local_time(jde):
    """The civil time in China of a dynamical-time instant."""
    ut = datetime_of(jde - delta_t(jde) / 86400.0)
    if ut + CHINA_STANDARD_TIME < datetime.datetime(1929, 1, 1):
        return ut + BEIJING_MEAN_TIME
    return ut + CHINA_STANDARD_TIME


# ---------------------------------------------------------------- the Sun

# Abridged VSOP87 series of the Earth's heliocentric longitude (L0 to L5) and
# radius vector (R0 to R4): amplitude (1e-8 rad or AU), phase, frequency per
# Julian millennium.
EARTH_L = [
    [(175347046, 0, 0), (3341656, 4.6692568, 6283.07585), (34894, 4.6261, 12566.1517),
     (3497, 2.7441, 5753.3849), (3418, 2.8289, 3.5231), (3136, 3.6277, 77713.7715),
     (2676, 4.4181, 7860.4194), (2343, 6.1352, 3930.2097), (1324, 0.7425, 11506.7698),
     (1273, 2.0371, 529.691), (1199, 1.1096, 1577.3435), (990, 5.233, 5884.927),
     (902, 2.045, 26.298), (857, 3.508, 398.149), (780, 1.179, 5223.694), (753, 2.533, 5507.553),
     (505, 4.583, 18849.228), (492, 4.205, 775.523), (357, 2.92, 0.067), (317, 5.849, 11790.629),
     (284, 1.899, 796.298), (271, 0.315, 10977.079), (243, 0.345, 5486.778), (206, 4.806, 2544.314),
     (205, 1.869, 5573.143), (202, 2.458, 6069.777), (156, 0.833, 213.299), (132, 3.411, 2942.463),
     (126, 1.083, 20.775), (115, 0.645, 0.98), (103, 0.636, 4694.003), (102, 0.976, 15720.839),
     (102, 4.267, 7.114), (99, 6.21, 2146.17), (98, 0.68, 155.42), (86, 5.98, 161000.69),
     (85, 1.3, 6275.96), (85, 3.67, 71430.7), (80, 1.81, 17260.15), (79, 3.04, 12036.46),
     (75, 1.76, 5088.63), (74, 3.5, 3154.69), (74, 4.68, 801.82), (70, 0.83, 9437.76),
     (62, 3.98, 8827.39), (61, 1.82, 7084.9), (57, 2.78, 6286.6), (56, 4.39, 14143.5),
     (56, 3.47, 6279.55), (52, 0.19, 12139.55), (52, 1.33, 1748.02), (51, 0.28, 5856.48),
     (49, 0.49, 1194.45), (41, 5.37, 8429.24), (41, 2.4, 19651.05), (39, 6.17, 10447.39),
     (37, 6.04, 10213.29), (37, 2.57, 1059.38), (36, 1.71, 2352.87), (36, 1.78, 6812.77),
     (33, 0.59, 17789.85), (30, 0.44, 83996.85), (30, 2.74, 1349.87), (25, 3.16, 4690.48)],
    [(628331966747, 0, 0), (206059, 2.678235, 6283.07585), (4303, 2.6351, 12566.1517),
     (425, 1.59, 3.523), (119, 5.796, 26.298), (109, 2.966, 1577.344), (93, 2.59, 18849.23),
     (72, 1.14, 529.69), (68, 1.87, 398.15), (67, 4.41, 5507.55), (59, 2.89, 5223.69),
     (56, 2.17, 155.42), (45, 0.4, 796.3), (36, 0.47, 775.52), (29, 2.65, 7.11), (21, 5.34, 0.98),
     (19, 1.85, 5486.78), (19, 4.97, 213.3), (17, 2.99, 6275.96), (16, 0.03, 2544.31),
     (16, 1.43, 2146.17), (15, 1.21, 10977.08), (12, 2.83, 1748.02), (12, 3.26, 5088.63),
     (12, 5.27, 1194.45), (12, 2.08, 4694), (11, 0.77, 553.57), (10, 1.3, 6286.6),
     (10, 4.24, 1349.87), (9, 2.7, 242.73), (9, 5.64, 951.72), (8, 5.3, 2352.87),
     (6, 2.65, 9437.76), (6, 4.67, 4690.48)],
    [(52919, 0, 0), (8720, 1.0721, 6283.0758), (309, 0.867, 12566.152), (27, 0.05, 3.52),
     (16, 5.19, 26.3), (16, 3.68, 155.42), (10, 0.76, 18849.23), (9, 2.06, 77713.77),
     (7, 0.83, 775.52), (5, 4.66, 1577.34), (4, 1.03, 7.11), (4, 3.44, 5573.14), (3, 5.14, 796.3),
     (3, 6.05, 5507.55), (3, 1.19, 242.73), (3, 6.12, 529.69), (3, 0.31, 398.15),
     (3, 2.28, 553.57), (2, 4.38, 5223.69), (2, 3.75, 0.98)],
    [(289, 5.844, 6283.076), (35, 0, 0), (17, 5.49, 12566.15), (3, 5.2, 155.42), (1, 4.72, 3.52),
     (1, 5.3, 18849.23), (1, 5.97, 242.73)],
    [(114, 3.142, 0), (8, 4.13, 6283.08), (1, 3.84, 12566.15)],
    [(1, 3.14, 0)],
]
EARTH_R = [
    [(100013989, 0, 0), (1670700, 3.0984635, 6283.07585), (13956, 3.05525, 12566.1517),
     (3084, 5.1985, 77713.7715), (1628, 1.1739, 5753.3849), (1576, 2.8469, 7860.4194),
     (925, 5.453, 11506.77), (542, 4.564, 3930.21), (472, 3.661, 5884.927), (346, 0.964, 5507.553),
     (329, 5.9, 5223.694), (307, 0.299, 5573.143), (243, 4.273, 11790.629), (212, 5.847, 1577.344),
     (186, 5.022, 10977.079), (175, 3.012, 18849.228), (110, 5.055, 5486.778), (98, 0.89, 6069.78),
     (86, 5.69, 15720.84), (86, 1.27, 161000.69), (65, 0.27, 17260.15), (63, 0.92, 529.69),
     (57, 2.01, 83996.85), (56, 5.24, 71430.7), (49, 3.25, 2544.31), (47, 2.58, 775.52),
     (45, 5.54, 9437.76), (43, 6.01, 6275.96), (39, 5.36, 4694), (38, 2.39, 8827.39),
     (37, 0.83, 19651.05), (37, 4.9, 12139.55), (36, 1.67, 12036.46), (35, 1.84, 2942.46),
     (33, 0.24, 7084.9), (32, 0.18, 5088.63), (32, 1.78, 398.15), (28, 1.21, 6286.6),
     (28, 1.9, 6279.55), (26, 4.59, 10447.39)],
    [(103019, 1.10749, 6283.07585), (1721, 1.0644, 12566.1517), (702, 3.142, 0),
     (32, 1.02, 18849.23), (31, 2.84, 5507.55), (25, 1.32, 5223.69), (18, 1.42, 1577.34),
     (10, 5.91, 10977.08), (9, 1.42, 6275.96), (9, 0.27, 5486.78)],
    [(4359, 5.7846, 6283.0758), (124, 5.579, 12566.152), (12, 3.14, 0), (9, 3.63, 77713.77),
     (6, 1.87, 5573.14), (3, 5.47, 18849.23)],
    [(145, 4.273, 6283.076), (7, 3.92, 12566.15)],
    [(4, 2.56, 6283.08)],
]


def vsop(series, tau):
    total = 0.0
    for power, terms in enumerate(series):
        total += sum(a * math.cos(b + c * tau) for a, b, c in terms) * tau ** power
    return total / 1e8


def sun_apparent_longitude(jde):
    """The Sun's apparent geocentric longitude in degrees, 0 to 360."""
    tau = (jde - J2000) / 365250.0
    t = tau * 10.0
    theta = vsop(EARTH_L, tau) / DEG + 180.0
    # FK5 frame.
    theta -= 0.09033 / 3600.0
    # Nutation in longitude.
    omega = (125.04452 - 1934.136261 * t + 0.0020708 * t * t + t ** 3 / 450000.0) * DEG
    sun_mean = (280.4665 + 36000.7698 * t) * DEG
    moon_mean = (218.3165 + 481267.8813 * t) * DEG
    dpsi = (-17.20 * math.sin(omega) - 1.32 * math.sin(2 * sun_mean) - 0.23 * math.sin(2 * moon_mean)
            + 0.21 * math.sin(2 * omega))
    # Aberration.
    aberration = -20.4898 / vsop(EARTH_R, tau)
    return (theta + (dpsi + aberration) / 3600.0) % 360.0


def solar_longitude_time(target, jde):
    """The instant near `jde` at which the apparent solar longitude is
    `target` degrees (dynamical time)."""
    for _ in range(20):
        diff = (target - sun_apparent_longitude(jde) + 180.0) % 360.0 - 180.0
        jde += diff * 365.2422 / 360.0
        if abs(diff) < 1e-7:
            break
    return jde


# ---------------------------------------------------------------- the Moon

NEW_MOON_TERMS = [
    # (coefficient, power of E, multiples of M, M', F, Omega)
    (-0.40720, 0, 0, 1, 0, 0), (0.17241, 1, 1, 0, 0, 0), (0.01608, 0, 0, 2, 0, 0),
    (0.01039, 0, 0, 0, 2, 0), (0.00739, 1, -1, 1, 0, 0), (-0.00514, 1, 1, 1, 0, 0),
    (0.00208, 2, 2, 0, 0, 0), (-0.00111, 0, 0, 1, -2, 0), (-0.00057, 0, 0, 1, 2, 0),
    (0.00056, 1, 1, 2, 0, 0), (-0.00042, 0, 0, 3, 0, 0), (0.00042, 1, 1, 0, 2, 0),
    (0.00038, 1, 1, 0, -2, 0), (-0.00024, 1, -1, 2, 0, 0), (-0.00017, 0, 0, 0, 0, 1),
    (-0.00007, 0, 2, 1, 0, 0), (0.00004, 0, 0, 2, -2, 0), (0.00004, 0, 3, 0, 0, 0),
    (0.00003, 0, 1, 1, -2, 0), (0.00003, 0, 0, 2, 2, 0), (-0.00003, 0, 1, 1, 2, 0),
    (0.00003, 0, -1, 1, 2, 0), (-0.00002, 0, -1, 1, -2, 0), (-0.00002, 0, 1, 3, 0, 0),
    (0.00002, 0, 0, 4, 0, 0),
]

PLANETARY_ARGUMENTS = [
    # (coefficient, argument at k = 0, change per lunation)
    (0.000325, 299.77, 0.107408), (0.000165, 251.88, 0.016321), (0.000164, 251.83, 26.651886),
    (0.000126, 349.42, 36.412478), (0.000110, 84.66, 18.206239), (0.000062, 141.74, 53.303771),
    (0.000060, 207.14, 2.453732), (0.000056, 154.84, 7.306860), (0.000047, 34.52, 27.261239),
    (0.000042, 207.19, 0.121824), (0.000040, 291.34, 1.844379), (0.000037, 161.72, 24.198154),
    (0.000035, 239.56, 25.513099), (0.000023, 331.55, 3.592518),
]


def new_moon(k):
    """The instant (dynamical time) of new moon number k, k = 0 being the
    one of 6 January 2000."""
    t = k / 1236.85
    jde = (2451550.09766 + 29.530588861 * k + 0.00015437 * t ** 2 - 0.000000150 * t ** 3
           + 0.00000000073 * t ** 4)
    e = 1 - 0.002516 * t - 0.0000074 * t ** 2
    m = (2.5534 + 29.10535670 * k - 0.0000014 * t ** 2 - 0.00000011 * t ** 3) * DEG
    mp = (201.5643 + 385.81693528 * k + 0.0107582 * t ** 2 + 0.00001238 * t ** 3
          - 0.000000058 * t ** 4) * DEG
    f = (160.7108 + 390.67050284 * k - 0.0016118 * t ** 2 - 0.00000227 * t ** 3
         + 0.000000011 * t ** 4) * DEG
    omega = (124.7746 - 1.56375588 * k + 0.0020672 * t ** 2 + 0.00000215 * t ** 3) * DEG
    for coefficient, e_power, nm, nmp, nf, nomega in NEW_MOON_TERMS:
        jde += coefficient * e ** e_power * math.sin(nm * m + nmp * mp + nf * f + nomega * omega)
    for coefficient, a0, per_k in PLANETARY_ARGUMENTS:
        a = a0 + per_k * k
        if a0 == 299.77:
            a -= 0.009173 * t ** 2
        jde += coefficient * math.sin(a * DEG)
    return jde


# ---------------------------------------------------------------- the calendar

class Month:
    def __init__(self, start, new_moon_time):
        self.start = start                    # date of the first day
        self.new_moon_time = new_moon_time    # local time of the new moon
        self.number = 0
        self.leap = False
        self.has_principal_term = False


def compute_calendar(first_year, last_year):
    """The months from the 11th month before lunar year `first_year` to the
    end of lunar year `last_year`, numbered, with the principal terms by
    local date."""
    begin = julian_day(datetime.datetime(first_year - 1, 10, 1))
    end = julian_day(datetime.datetime(last_year + 2, 1, 31))
    k = math.floor((begin - 2451550.09766) / 29.530588861) - 1
    months = []
    while True:
        jde = new_moon(k)
        k += 1
        if jde < begin:
            continue
        if jde > end:
            break
        when = local_time(jde)
        months.append(Month(when.date(), when))
    # Principal terms: multiples of 30 degrees, from the autumn equinox before
    # the first month on.
    terms = []  # (local time, longitude)
    jde = solar_longitude_time(180.0, julian_day(datetime.datetime(first_year - 1, 9, 23)))
    longitude = 180
    while jde < end + 40:
        terms.append((local_time(jde), longitude))
        longitude = (longitude + 30) % 360
        jde = solar_longitude_time(longitude, jde + 30.4)
    starts = [m.start for m in months]
    for when, _ in terms:
        i = bisect.bisect_right(starts, when.date()) - 1
        if 0 <= i < len(months) - 1:
            months[i].has_principal_term = True
    # Months 11: those holding a winter solstice.
    elevens = []
    for when, longitude in terms:
        if longitude == 270:
            i = bisect.bisect_right(starts, when.date()) - 1
            if 0 <= i < len(months) - 1:
                elevens.append(i)
    for a, b in zip(elevens, elevens[1:]):
        leap_at = None
        if b - a == 13:
            leap_at = next(i for i in range(a + 1, b) if not months[i].has_principal_term)
        number = 11
        for i in range(a, b):
            if i == leap_at:
                months[i].leap = True
            elif i != a:
                number = number % 12 + 1
            months[i].number = number
    months = [m for m in months[:elevens[-1]] if m.number]
    return months, terms


def year_codes_of(months):
    """The code of every lunar year whose months are complete."""
    codes = {}
    firsts = [i for i, m in enumerate(months) if m.number == 1 and not m.leap]
    for a, b in zip(firsts, firsts[1:]):
        bits = 0
        leap_after = 0
        leap_bit = 0
        for i in range(a, b):
            length = (months[i + 1].start - months[i].start).days
            if length not in (29, 30):
                raise SystemExit("month from %s has %d days" % (months[i].start, length))
            if months[i].leap:
                leap_after = months[i].number
                leap_bit = 1 if length == 30 else 0
            elif length == 30:
                bits |= 1 << (12 - months[i].number)
        new_year = months[a].start
        codes[new_year.year] = "%03X%X%X%02X" % (bits, leap_bit, leap_after, new_year.month * 100 + new_year.day)
    return codes


class ComputedCalendar:
    """Day-by-day conversion through the computed months."""

    def __init__(self, months):
        self.months = months
        self.starts = [m.start for m in months]
        self.year_of = []
        year = None
        for m in months:
            if m.number == 1 and not m.leap:
                year = m.start.year
            self.year_of.append(year)

    def __call__(self, d):
        i = bisect.bisect_right(self.starts, d) - 1
        if i < 0 or i >= len(self.months) - 1 or self.year_of[i] is None:
            return None
        m = self.months[i]
        return self.year_of[i], m.number, (d - m.start).days + 1, m.leap


# ---------------------------------------------------------------- year codes

def code_months(code):
    """[(month, leap, length)] of a year code."""
    bits = int(code[0:3], 16)
    months = [(i + 1, False, 29 + ((bits >> (11 - i)) & 1)) for i in range(12)]
    leap_after = int(code[4], 16)
    if leap_after:
        months.insert(leap_after, (leap_after, True, 29 + int(code[3])))
    return months


def new_year_date(year, code):
    v = int(code[5:7], 16)
    return datetime.date(year, v // 100, v % 100)


def code_days(code):
    return sum(length for _, _, length in code_months(code))


def table_text(codes):
    text = ",".join(codes[y] for y in range(FIRST_YEAR, LAST_YEAR + 1))
    assert len(text) == 1615
    body = ("// Generated by scripts/lunar/make_year_table.py; do not edit by hand.\n"
            "// One code per lunar year from 1899 to 2100, comma separated.\n")
    lines = [text[i:i + 96] for i in range(0, len(text), 96)]
    return body + "\n".join('"%s"' % line for line in lines) + "\n"


def final_codes(months):
    computed = year_codes_of(months)
    codes = {y: PUBLISHED.get(y, computed[y]) for y in range(FIRST_YEAR, LAST_YEAR + 1)}
    for year, code in KNOWN.items():
        if codes[year] != code:
            raise SystemExit("year %d: computed %s, published %s" % (year, codes[year], code))
    for year in range(FIRST_YEAR, LAST_YEAR):
        gap = (new_year_date(year + 1, codes[year + 1]) - new_year_date(year, codes[year])).days
        if gap != code_days(codes[year]):
            raise SystemExit("year %d: months hold %d days, new years are %d apart"
                             % (year, code_days(codes[year]), gap))
    return codes


# ---------------------------------------------------------------- outside calendars

def lunardate_source():
    from lunardate import LunarDate

    def convert(d):
        try:
            ld = LunarDate.fromSolarDate(d.year, d.month, d.day)
        except ValueError:
            return None
        return ld.year, ld.month, ld.day, bool(ld.isLeapMonth)
    return convert


def liblunar_source():
    import ctypes
    lib = ctypes.CDLL("liblunar-date-3.0.so.1")
    glib = ctypes.CDLL("libglib-2.0.so.0")
    lib.lunar_date_new.restype = ctypes.c_void_p
    lib.lunar_date_set_solar_date.argtypes = [
        ctypes.c_void_p, ctypes.c_uint16, ctypes.c_int, ctypes.c_uint8, ctypes.c_uint8,
        ctypes.POINTER(ctypes.c_void_p)]
    lib.lunar_date_strftime.restype = ctypes.c_void_p
    lib.lunar_date_strftime.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    glib.g_free.argtypes = [ctypes.c_void_p]
    glib.g_error_free.argtypes = [ctypes.c_void_p]
    date = lib.lunar_date_new()

    def convert(d):
        err = ctypes.c_void_p(None)
        lib.lunar_date_set_solar_date(date, d.year, d.month, d.day, 0, ctypes.byref(err))
        if err.value:
            glib.g_error_free(err)
            return None
        p = lib.lunar_date_strftime(date, b"%(nian) %(yue) %(ri)")
        text = ctypes.string_at(p).decode()
        glib.g_free(p)
        y, m, day = text.split()
        return int(y), int(m.lstrip("*")), int(day), m.startswith("*")
    return convert


def emacs_source():
    import subprocess
    script = os.path.join(HERE, "emacs_dump.el")
    out = subprocess.run(["emacs", "--batch", "-l", script, "--eval",
                          "(dv-dump %d %d)" % (FIRST_YEAR + 1, LAST_YEAR)],
                         check=True, capture_output=True, text=True).stdout
    days = {}
    for line in out.splitlines():
        gy, gm, gd, ly, lm, ld = line.split()
        days[datetime.date(int(gy), int(gm), int(gd))] = (
            int(ly), int(float(lm)), int(ld), float(lm) != int(float(lm)))
    return days.get


SOURCES = [
    ("python3-lunardate", lunardate_source),
    ("liblunar-date", liblunar_source),
    ("Emacs calendar", emacs_source),
]


def plausible(convert):
    def checked(d):
        r = convert(d)
        if r is None:
            return None
        year, month, day, _ = r
        if not (1 <= month <= 12 and 1 <= day <= 30):
            return None
        # A lunar year begins between 21 January and 20 February.
        if not (year == d.year or year == d.year - 1 and month >= 10 and d.month <= 2):
            return None
        return r
    return checked


def list_near_midnight(months, terms):
    """Prints the new moons, and the principal terms on a month's first day
    or the day before it, that lie within a few minutes of midnight: the
    computation does not settle their day."""
    starts = set(m.start for m in months)
    print("events within %d minutes of midnight:" % NEAR_MIDNIGHT_MINUTES)
    for m in months:
        if minutes_from_midnight(m.new_moon_time) < NEAR_MIDNIGHT_MINUTES:
            print("  new moon %s begins month %s%d%s" % (describe(m.new_moon_time), "leap " if m.leap else "", m.number,
                                                         ", published calendar used" if m.start.year in PUBLISHED else ""))
    for t, longitude in terms:
        if minutes_from_midnight(t) < NEAR_MIDNIGHT_MINUTES and (
                t.date() in starts or t.date() + datetime.timedelta(days=1) in starts):
            print("  principal term %d degrees %s" % (longitude, describe(t)))


def minutes_from_midnight(t):
    into_day = t.hour * 60 + t.minute + t.second / 60.0
    return min(into_day, 1440 - into_day)


def describe(t):
    return "%s (%.0f min from midnight)" % (t.strftime("%Y-%m-%d %H:%M:%S"), minutes_from_midnight(t))


def compare_with_sources(months, terms):
    """Prints, per outside calendar, every lunar year it disagrees on with the
    computation and the events that decide the disagreeing days."""
    computed = ComputedCalendar(months)
    first = datetime.date(FIRST_YEAR + 1, 1, 1)
    last = datetime.date(LAST_YEAR, 12, 31)
    term_times = [t for t, _ in terms]
    for name, make in SOURCES:
        try:
            convert = make()
        except Exception as e:  # a missing package or program
            print("%s: not available (%s)" % (name, e))
            continue
        # A source outside its range of years answers with nonsense (a day
        # below 1, or a year it starts again): those days are not compared.
        convert = plausible(convert)
        # First disagreeing day of each lunar year, and the number of days.
        years = {}
        covered = 0
        d = first
        while d <= last:
            theirs = convert(d)
            if theirs is not None:
                covered += 1
                ours = computed(d)
                if theirs != ours:
                    entry = years.setdefault(ours[0], [d, d, 0, ours, theirs])
                    entry[1] = d
                    entry[2] += 1
            d += datetime.timedelta(days=1)
        print("%s: %d days compared, %d lunar years differ%s"
              % (name, covered, len(years), ":" if years else ""))
        for year, (d0, d1, count, ours, theirs) in sorted(years.items()):
            print("  lunar year %d: %d days from %s to %s, e.g. computed %s, %s %s"
                  % (year, count, d0, d1, ours, name, theirs))
            # The new moons that begin the months around the disagreement.
            for m in months:
                if d0 - datetime.timedelta(days=1) <= m.start <= d1 + datetime.timedelta(days=1):
                    print("    new moon %s begins month %s%d" % (describe(m.new_moon_time), "leap " if m.leap else "", m.number))
            # A principal term that moves a leap month lies near the days too.
            for t in term_times:
                if d0 - datetime.timedelta(days=2) <= t.date() <= d1 + datetime.timedelta(days=2):
                    print("    principal term %s" % describe(t))


def main():
    months, terms = compute_calendar(FIRST_YEAR, LAST_YEAR)
    if "--months" in sys.argv:
        for m in months:
            print("%s %d %s %s" % (m.start, m.number, "L" if m.leap else "-",
                                   m.new_moon_time.strftime("%H:%M:%S")))
        return
    codes = final_codes(months)
    body = table_text(codes)
    if "--check" in sys.argv:
        with open(TABLE) as f:
            matches = f.read() == body
        print("table %s the computation" % ("matches" if matches else "DIFFERS from"))
        list_near_midnight(months, terms)
        compare_with_sources(months, terms)
        if not matches:
            raise SystemExit(1)
        return
    with open(TABLE, "w") as f:
        f.write(body)
    print("wrote %s" % TABLE)


if __name__ == "__main__":
    main()
