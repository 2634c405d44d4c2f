#!/usr/bin/env python3
# Writes Resources/Holidays/"Holidays (<country>).txt" for every country below.
#
# Holidays that a yearly RRULE expresses are written as rules; the others (Easter-based days,
# Japan's equinoxes, substitute and citizens' holidays, the substitute days of Australia and
# Ireland) as dated rows for 2024-2040. Extend YEARS and rerun to carry the dated rows further.
#
# A variation written "<code>=<name>" (an ISO 639 language code: 'de=Neujahr') is the name a
# user of that language is shown: it goes into the column "Subject (<code>)", which the file
# gets for every language its rows name, and, without the code, among the variations (a
# user's event of that name hides the holiday). Readers that know only the five columns
# ignore the extra ones.
# Needs python3-dateutil.
#   usage: scripts/generate-holidays.py Resources/Holidays
import datetime as dt, sys, os, re
from dateutil.rrule import rrulestr

D = dt.date
YEARS = range(2024, 2041)

def easter(y):  # anonymous Gregorian computus (Meeus/Jones/Butcher)
    a = y % 19; b = y // 100; c = y % 100; d = b // 4; e = b % 4
    f = (b + 8) // 25; g = (b - f + 1) // 3; h = (19 * a + b - d - g + 15) % 30
    i = c // 4; k = c % 4; l = (32 + 2 * e + 2 * i - h - k) % 7
    m = (a + 11 * h + 22 * l) // 451
    month = (h + l - 7 * m + 114) // 31; day = (h + l - 7 * m + 114) % 31 + 1
    return D(y, month, day)

class Country:
    def __init__(s, name): s.name = name; s.rows = []
    def fixed(s, subj, m, d, var=(), emoji='', since=2024):
        s.rows.append((subj, D(since, m, d), 'FREQ=YEARLY', var, emoji))
    def rule(s, subj, rr, var=(), emoji='', since=2024):
        start = dt.datetime(since, 1, 1)
        first = rrulestr(rr, dtstart=start)[0].date()
        s.rows.append((subj, first, rr, var, emoji))
    def dated(s, subj, dates, var=(), emoji=''):
        for d in dates: s.rows.append((subj, d, '', var, emoji))
    def easter(s, subj, off, var=(), emoji=''):
        s.dated(subj, [easter(y) + dt.timedelta(days=off) for y in YEARS], var, emoji)
    def days(s, y):  # {day: subject} of every row's occurrences in year y
        found = {}
        for subj, d, rr, var, emoji in s.rows:
            if rr:
                start = dt.datetime(d.year, d.month, d.day)
                for x in rrulestr(rr, dtstart=start).between(dt.datetime(y, 1, 1), dt.datetime(y, 12, 31), inc=True):
                    found.setdefault(x.date(), subj)
            elif d.year == y:
                found.setdefault(d, subj)
        return found
    def substitute(s, subjects, suffix):
        # Each of `subjects` that falls on a Saturday or Sunday gets the next weekday that is
        # neither a holiday nor taken by an earlier substitute; rows go after the holiday's own.
        moved = {subj: [] for subj in subjects}
        for y in YEARS:
            hol = s.days(y); taken = set()
            for d, subj in sorted(hol.items()):
                if subj not in moved or d.weekday() < 5: continue
                n = d + dt.timedelta(days=1)
                while n.weekday() >= 5 or n in hol or n in taken: n += dt.timedelta(days=1)
                taken.add(n); moved[subj].append(n)
        for subj, dates in moved.items():
            at = max(i for i, row in enumerate(s.rows) if row[0] == subj) + 1
            s.rows[at:at] = [(subj + suffix, d, '', (), '') for d in dates]

def q(f):
    if any(c in f for c in ',"'): return '"' + f.replace('"', '""') + '"'
    return f

def split_names(var):  # the variations without language codes, and {code: name}
    plain, names = [], {}
    for v in var:
        m = re.fullmatch(r'([a-z]{2,3})=(.+)', v)
        if m: names.setdefault(m.group(1), m.group(2)); v = m.group(2)
        if v not in plain: plain.append(v)
    return plain, names

def write(c, folder):
    langs = []
    for row in c.rows:
        for code in split_names(row[3])[1]:
            if code not in langs: langs.append(code)
    lines = [','.join(['Subject', 'StartDate', 'RRule', 'Subject Variations', 'Emoji'] + [f'Subject ({l})' for l in langs])]
    for subj, d, rr, var, emoji in c.rows:
        plain, names = split_names(var)
        lines.append(','.join([q(subj), f'{d.month}/{d.day}/{d.year}', q(rr), q(';'.join(plain)), q(emoji)] +
                              [q(names.get(l, '')) for l in langs]))
    with open(os.path.join(folder, f'Holidays ({c.name}).txt'), 'w', encoding='utf-8', newline='') as f:
        f.write('\n'.join(lines) + '\n')

def monthly_nth(m, byday): return f'FREQ=YEARLY;BYMONTH={m};BYDAY={byday}'
def on_weekdays(m, days, wd): return f'FREQ=YEARLY;BYMONTH={m};BYMONTHDAY={days};BYDAY={wd}'

NY, XMAS, EASTER = '🎉', '🎄', '🐣'
out = []

# --- US: federal holidays (5 U.S.C. 6103); a Saturday holiday is observed on the Friday before,
# a Sunday holiday on the Monday after.
c = Country('US'); out.append(c)
c.fixed("New Year's Day", 1, 1, emoji=NY)
c.rule("New Year's Day (Observed)", on_weekdays(12, 31, 'FR'))
c.rule("New Year's Day (Observed)", on_weekdays(1, 2, 'MO'))
c.rule('Martin Luther King Jr. Day', monthly_nth(1, '3MO'), ["Martin Luther King, Jr. Day", 'MLK Day'])
c.rule("Washington's Birthday", monthly_nth(2, '3MO'), ["Presidents' Day", "Presidents Day"])
c.rule('Memorial Day', monthly_nth(5, '-1MO'))
c.fixed('Juneteenth', 6, 19, ['Juneteenth National Independence Day'])
c.rule('Juneteenth (Observed)', on_weekdays(6, 18, 'FR'))
c.rule('Juneteenth (Observed)', on_weekdays(6, 20, 'MO'))
c.fixed('Independence Day', 7, 4, ['Fourth of July', 'July 4th'], '🎆')
c.rule('Independence Day (Observed)', on_weekdays(7, 3, 'FR'))
c.rule('Independence Day (Observed)', on_weekdays(7, 5, 'MO'))
c.rule('Labor Day', monthly_nth(9, '1MO'))
c.rule('Columbus Day', monthly_nth(10, '2MO'), ["Indigenous Peoples' Day"])
c.fixed('Veterans Day', 11, 11)
c.rule('Veterans Day (Observed)', on_weekdays(11, 10, 'FR'))
c.rule('Veterans Day (Observed)', on_weekdays(11, 12, 'MO'))
c.rule('Thanksgiving Day', monthly_nth(11, '4TH'), ['Thanksgiving'], '🦃')
c.fixed('Christmas Day', 12, 25, ['Christmas'], XMAS)
c.rule('Christmas Day (Observed)', on_weekdays(12, 24, 'FR'))
c.rule('Christmas Day (Observed)', on_weekdays(12, 26, 'MO'))

# --- Canada: federal statutory holidays (Canada Labour Code s. 166); a holiday on a weekend
# moves to the next working day.
c = Country('Canada'); out.append(c)
c.fixed("New Year's Day", 1, 1, ["fr=Jour de l'An"], NY)
c.rule("New Year's Day (Observed)", on_weekdays(1, '2,3', 'MO'))
c.easter('Good Friday', -2, ['fr=Vendredi saint'])
c.rule('Victoria Day', on_weekdays(5, '18,19,20,21,22,23,24', 'MO'), ['fr=Fête de la Reine'])
c.fixed('Canada Day', 7, 1, ['fr=Fête du Canada'], '🇨🇦')
c.rule('Canada Day (Observed)', on_weekdays(7, '2,3', 'MO'))
c.rule('Labour Day', monthly_nth(9, '1MO'), ['fr=Fête du Travail'])
c.fixed('National Day for Truth and Reconciliation', 9, 30, ['fr=Journée nationale de la vérité et de la réconciliation', 'Orange Shirt Day'])
c.rule('National Day for Truth and Reconciliation (Observed)', on_weekdays(10, '1,2', 'MO'))
c.rule('Thanksgiving Day', monthly_nth(10, '2MO'), ['Thanksgiving', "fr=Action de grâce"], '🦃')
c.fixed('Remembrance Day', 11, 11, ['fr=Jour du Souvenir'])
c.rule('Remembrance Day (Observed)', on_weekdays(11, '12,13', 'MO'))
c.fixed('Christmas Day', 12, 25, ['Christmas', 'fr=Noël'], XMAS)
c.rule('Christmas Day (Observed)', on_weekdays(12, 27, 'MO,TU'))
c.fixed('Boxing Day', 12, 26, ['fr=Lendemain de Noël'])
c.rule('Boxing Day (Observed)', on_weekdays(12, 28, 'MO,TU'))

# --- United Kingdom: bank holidays of England and Wales (Banking and Financial Dealings Act 1971)
# with their substitute days.
c = Country('United Kingdom'); out.append(c)
c.fixed("New Year's Day", 1, 1, [], NY)
c.rule("New Year's Day (substitute day)", on_weekdays(1, '2,3', 'MO'))
c.easter('Good Friday', -2)
c.easter('Easter Monday', 1, [], EASTER)
c.rule('Early May Bank Holiday', monthly_nth(5, '1MO'), ['May Day'])
c.rule('Spring Bank Holiday', monthly_nth(5, '-1MO'))
c.rule('Summer Bank Holiday', monthly_nth(8, '-1MO'), ['August Bank Holiday', 'Late Summer Bank Holiday'])
c.fixed('Christmas Day', 12, 25, ['Christmas'], XMAS)
c.rule('Christmas Day (substitute day)', on_weekdays(12, 27, 'MO,TU'))
c.fixed('Boxing Day', 12, 26)
c.rule('Boxing Day (substitute day)', on_weekdays(12, 28, 'MO,TU'))

# --- Germany: holidays of every Land.
c = Country('Germany'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['de=Neujahr', 'Neujahrstag'], NY)
c.easter('Good Friday', -2, ['de=Karfreitag'])
c.easter('Easter Monday', 1, ['de=Ostermontag'], EASTER)
c.fixed('Labour Day', 5, 1, ['de=Tag der Arbeit', 'Erster Mai', 'Maifeiertag'])
c.easter('Ascension Day', 39, ['de=Christi Himmelfahrt'])
c.easter('Whit Monday', 50, ['de=Pfingstmontag'])
c.fixed('German Unity Day', 10, 3, ['de=Tag der Deutschen Einheit'], '🇩🇪')
c.fixed('Christmas Day', 12, 25, ['Christmas', 'de=1. Weihnachtstag', 'Erster Weihnachtstag', 'Erster Weihnachtsfeiertag'], XMAS)
c.fixed('Second Day of Christmas', 12, 26, ['de=2. Weihnachtstag', 'Zweiter Weihnachtstag', 'Zweiter Weihnachtsfeiertag', 'Boxing Day'])

# --- France: jours fériés of the Code du travail (art. L3133-1), outside Alsace-Moselle.
c = Country('France'); out.append(c)
c.fixed("New Year's Day", 1, 1, ["fr=Jour de l'an"], NY)
c.easter('Easter Monday', 1, ['fr=Lundi de Pâques'], EASTER)
c.fixed('Labour Day', 5, 1, ['fr=Fête du Travail'])
c.fixed('Victory in Europe Day', 5, 8, ['fr=Victoire 1945', 'Fête de la Victoire'])
c.easter('Ascension Day', 39, ["fr=Ascension", "Jeudi de l'Ascension"])
c.easter('Whit Monday', 50, ['fr=Lundi de Pentecôte'])
c.fixed('Bastille Day', 7, 14, ['fr=Fête nationale', '14 juillet'], '🇫🇷')
c.fixed('Assumption Day', 8, 15, ['fr=Assomption'])
c.fixed("All Saints' Day", 11, 1, ['fr=Toussaint'])
c.fixed('Armistice Day', 11, 11, ['fr=Armistice 1918'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'fr=Noël'], XMAS)

# --- Italy: national holidays (L. 260/1949 as amended; St Francis of Assisi from 2026, L. 151/2025).
c = Country('Italy'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['it=Capodanno'], NY)
c.fixed('Epiphany', 1, 6, ['it=Epifania'])
c.easter('Easter Sunday', 0, ['it=Pasqua', 'Easter'], EASTER)
c.easter('Easter Monday', 1, ["it=Lunedì dell'Angelo", 'Pasquetta'])
c.fixed('Liberation Day', 4, 25, ['it=Festa della Liberazione'], '🇮🇹')
c.fixed('Labour Day', 5, 1, ['it=Festa del Lavoro', 'Festa dei Lavoratori'])
c.fixed('Republic Day', 6, 2, ['it=Festa della Repubblica'])
c.fixed('Assumption Day', 8, 15, ['it=Ferragosto', 'Assunzione'])
c.fixed('Saint Francis of Assisi Day', 10, 4, ["it=San Francesco d'Assisi"], since=2026)
c.fixed("All Saints' Day", 11, 1, ['it=Ognissanti', 'Tutti i Santi'])
c.fixed('Immaculate Conception', 12, 8, ['it=Immacolata Concezione', "Immacolata"])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'it=Natale'], XMAS)
c.fixed("St. Stephen's Day", 12, 26, ['it=Santo Stefano'])

# --- Japan: Act on National Holidays, with substitute holidays and citizens' holidays.
c = Country('Japan'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['ja=元日', 'Ganjitsu'], NY)
c.rule('Coming of Age Day', monthly_nth(1, '2MO'), ['ja=成人の日'])
c.fixed('National Foundation Day', 2, 11, ['ja=建国記念の日'])
c.fixed("Emperor's Birthday", 2, 23, ['ja=天皇誕生日'])
def vernal(y): return D(y, 3, int(20.8431 + 0.242194 * (y - 1980) - (y - 1980) // 4))
def autumnal(y): return D(y, 9, int(23.2488 + 0.242194 * (y - 1980) - (y - 1980) // 4))
c.dated('Vernal Equinox Day', [vernal(y) for y in YEARS], ['ja=春分の日'])
c.fixed('Showa Day', 4, 29, ['ja=昭和の日'])
c.fixed('Constitution Memorial Day', 5, 3, ['ja=憲法記念日'])
c.fixed('Greenery Day', 5, 4, ['ja=みどりの日'])
c.fixed("Children's Day", 5, 5, ['ja=こどもの日'], '🎏')
c.rule('Marine Day', monthly_nth(7, '3MO'), ['ja=海の日'])
c.fixed('Mountain Day', 8, 11, ['ja=山の日'])
c.rule('Respect for the Aged Day', monthly_nth(9, '3MO'), ['ja=敬老の日'])
c.dated('Autumnal Equinox Day', [autumnal(y) for y in YEARS], ['ja=秋分の日'])
c.rule('Sports Day', monthly_nth(10, '2MO'), ['ja=スポーツの日', 'Health and Sports Day'])
c.fixed('Culture Day', 11, 3, ['ja=文化の日'])
c.fixed('Labour Thanksgiving Day', 11, 23, ['ja=勤労感謝の日'])
subst, citizens = [], []
for y in YEARS:
    hol = set(c.days(y))
    for d in sorted(hol):  # a holiday on a Sunday moves to the next day that is no holiday
        if d.weekday() == 6:
            n = d + dt.timedelta(days=1)
            while n in hol: n += dt.timedelta(days=1)
            subst.append(n)
    for d in sorted(hol):  # a day between two holidays is a holiday
        n = d + dt.timedelta(days=1)
        if n not in hol and n + dt.timedelta(days=1) in hol and n.weekday() != 6 and n not in subst:
            citizens.append(n)
c.dated('Substitute Holiday', subst, ['ja=振替休日'])
c.dated("Citizens' Holiday", citizens, ['ja=国民の休日'])

# --- Netherlands: Algemene termijnenwet holidays.
c = Country('Netherlands'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['nl=Nieuwjaarsdag'], NY)
c.easter('Easter Sunday', 0, ['nl=Eerste Paasdag', 'Pasen'], EASTER)
c.easter('Easter Monday', 1, ['nl=Tweede Paasdag'])
c.rule("King's Day", on_weekdays(4, 27, 'MO,TU,WE,TH,FR,SA'), ['nl=Koningsdag'], '👑')
c.rule("King's Day", on_weekdays(4, 26, 'SA'), ['nl=Koningsdag'], '👑')
c.fixed('Liberation Day', 5, 5, ['nl=Bevrijdingsdag'])
c.easter('Ascension Day', 39, ['nl=Hemelvaartsdag', 'Hemelvaart'])
c.easter('Whit Sunday', 49, ['nl=Eerste Pinksterdag', 'Pinksteren'])
c.easter('Whit Monday', 50, ['nl=Tweede Pinksterdag'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'nl=Eerste Kerstdag', 'Kerstmis'], XMAS)
c.fixed('Second Day of Christmas', 12, 26, ['nl=Tweede Kerstdag', 'Boxing Day'])

# --- Austria: Feiertagsruhegesetz holidays.
c = Country('Austria'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['de=Neujahr', 'Neujahrstag'], NY)
c.fixed('Epiphany', 1, 6, ['de=Heilige Drei Könige', 'Dreikönigstag'])
c.easter('Easter Monday', 1, ['de=Ostermontag'], EASTER)
c.fixed('Labour Day', 5, 1, ['de=Staatsfeiertag', 'Tag der Arbeit'])
c.easter('Ascension Day', 39, ['de=Christi Himmelfahrt'])
c.easter('Whit Monday', 50, ['de=Pfingstmontag'])
c.easter('Corpus Christi', 60, ['de=Fronleichnam'])
c.fixed('Assumption Day', 8, 15, ['de=Mariä Himmelfahrt'])
c.fixed('National Day', 10, 26, ['de=Nationalfeiertag'], '🇦🇹')
c.fixed("All Saints' Day", 11, 1, ['de=Allerheiligen'])
c.fixed('Immaculate Conception', 12, 8, ['de=Mariä Empfängnis'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'de=Christtag', 'Weihnachten'], XMAS)
c.fixed("St. Stephen's Day", 12, 26, ['de=Stefanitag', 'Stephanitag'])

# --- Switzerland: the federal holiday and the holidays kept in most cantons.
c = Country('Switzerland'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['de=Neujahr', 'Neujahrstag', 'fr=Nouvel An', 'it=Capodanno'], NY)
c.easter('Good Friday', -2, ['de=Karfreitag', 'fr=Vendredi saint', 'it=Venerdì Santo'])
c.easter('Easter Sunday', 0, ['de=Ostern', 'fr=Pâques', 'it=Pasqua'], EASTER)
c.easter('Easter Monday', 1, ['de=Ostermontag', 'fr=Lundi de Pâques', "it=Lunedì dell'Angelo"])
c.easter('Ascension Day', 39, ['de=Auffahrt', 'fr=Ascension', 'it=Ascensione'])
c.easter('Whit Sunday', 49, ['de=Pfingsten', 'fr=Pentecôte', 'it=Pentecoste'])
c.easter('Whit Monday', 50, ['de=Pfingstmontag', 'fr=Lundi de Pentecôte', 'it=Lunedì di Pentecoste'])
c.fixed('Swiss National Day', 8, 1, ['de=Bundesfeiertag', 'Nationalfeiertag', 'fr=Fête nationale', 'it=Festa nazionale'], '🇨🇭')
c.rule('Federal Day of Thanksgiving, Repentance and Prayer', monthly_nth(9, '3SU'), ['Eidgenössischer Dank-, Buss- und Bettag', 'de=Bettag', 'fr=Jeûne fédéral'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'de=Weihnachten', 'Weihnachtstag', 'fr=Noël', 'it=Natale'], XMAS)
c.fixed("St. Stephen's Day", 12, 26, ['de=Stephanstag', 'Stefanstag', 'it=Santo Stefano'])

# --- Slovenia: Zakon o praznikih in dela prostih dnevih (holidays and work-free days).
c = Country('Slovenia'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['sl=novo leto'], NY)
c.fixed("New Year's Day", 1, 2, ['sl=novo leto'], NY)
c.fixed('Prešeren Day', 2, 8, ['sl=Prešernov dan', 'Slovenian Cultural Holiday', 'slovenski kulturni praznik'])
c.easter('Easter Sunday', 0, ['sl=velikonočna nedelja', 'Easter'], EASTER)
c.easter('Easter Monday', 1, ['sl=velikonočni ponedeljek'])
c.fixed('Day of Uprising Against Occupation', 4, 27, ['sl=dan upora proti okupatorju'])
c.fixed('Labour Day', 5, 1, ['sl=praznik dela'])
c.fixed('Labour Day', 5, 2, ['sl=praznik dela'])
c.easter('Whit Sunday', 49, ['sl=binkoštna nedelja', 'binkošti', 'Pentecost'])
c.fixed('Statehood Day', 6, 25, ['sl=dan državnosti'], '🇸🇮')
c.fixed('Assumption Day', 8, 15, ['sl=Marijino vnebovzetje', 'veliki šmaren'])
c.fixed('Reformation Day', 10, 31, ['sl=dan reformacije'])
c.fixed('Remembrance Day', 11, 1, ['sl=dan spomina na mrtve'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'sl=božič'], XMAS)
c.fixed('Independence and Unity Day', 12, 26, ['sl=dan samostojnosti in enotnosti'])

# --- South Africa: Public Holidays Act 36 of 1994; a holiday on a Sunday moves to the Monday.
c = Country('South Africa'); out.append(c)
def za(subj, m, d, var=(), emoji='', observe=True):
    c.fixed(subj, m, d, var, emoji)
    if observe:
        nxt = D(2024, m, d) + dt.timedelta(days=1)
        c.rule(subj + ' (Observed)', on_weekdays(nxt.month, nxt.day, 'MO'))
za("New Year's Day", 1, 1, emoji=NY)
za('Human Rights Day', 3, 21)
c.easter('Good Friday', -2)
c.easter('Family Day', 1, ['Easter Monday'], EASTER)
za('Freedom Day', 4, 27, emoji='🇿🇦')
za("Workers' Day", 5, 1, ["Workers Day", 'Labour Day'])
c.dated('National and Provincial Elections', [D(2024, 5, 29)], ['Election Day'])
za('Youth Day', 6, 16)
za("National Women's Day", 8, 9, ["Women's Day"])
za('Heritage Day', 9, 24, ['Braai Day'])
za('Day of Reconciliation', 12, 16)
za('Christmas Day', 12, 25, ['Christmas'], XMAS, observe=False)  # a Sunday Christmas is followed by the Day of Goodwill anyway
za('Day of Goodwill', 12, 26, ['Boxing Day'])

# --- Australia: the public holidays of every state and territory. New Year's Day, Australia Day,
# Christmas Day and Boxing Day on a weekend give a substitute weekday everywhere; Anzac Day's
# weekend rule and the other holidays (King's Birthday, Labour Day, Easter Saturday) differ
# between states.
c = Country('Australia'); out.append(c)
c.fixed("New Year's Day", 1, 1, [], NY)
c.fixed('Australia Day', 1, 26, [], '🇦🇺')
c.easter('Good Friday', -2)
c.easter('Easter Monday', 1, [], EASTER)
c.fixed('Anzac Day', 4, 25)
c.fixed('Christmas Day', 12, 25, ['Christmas'], XMAS)
c.fixed('Boxing Day', 12, 26, ['Proclamation Day'])
c.substitute(["New Year's Day", 'Australia Day', 'Christmas Day', 'Boxing Day'], ' (substitute day)')

# --- Spain: the national holidays (Estatuto de los Trabajadores art. 37.2) that every autonomous
# community keeps. Maundy Thursday, Easter Monday and moving a Sunday holiday to the Monday are
# each community's choice.
c = Country('Spain'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['es=Año Nuevo'], NY)
c.fixed('Epiphany', 1, 6, ['es=Epifanía del Señor', 'Día de Reyes', 'Reyes'])
c.easter('Good Friday', -2, ['es=Viernes Santo'])
c.fixed('Labour Day', 5, 1, ['es=Fiesta del Trabajo', 'Día del Trabajador'])
c.fixed('Assumption Day', 8, 15, ['es=Asunción de la Virgen'])
c.fixed('Spanish National Day', 10, 12, ['es=Fiesta Nacional de España', 'Día de la Hispanidad', 'Hispanic Day'], '🇪🇸')
c.fixed("All Saints' Day", 11, 1, ['es=Todos los Santos'])
c.fixed('Constitution Day', 12, 6, ['es=Día de la Constitución', 'Día de la Constitución Española'])
c.fixed('Immaculate Conception', 12, 8, ['es=Inmaculada Concepción', 'La Inmaculada'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'es=Navidad'], XMAS)

# --- Ireland: public holidays (Organisation of Working Time Act 1997, Schedule 2; St Brigid's Day
# since 2023, on 1 February when that is a Friday, else the first Monday of February). Good
# Friday is none. A fixed-date holiday on a weekend stays where it is, and the next weekday that
# is no holiday is the customary day off and a bank holiday.
c = Country('Ireland'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['ga=Lá Caille'], NY)
c.rule("St. Brigid's Day", on_weekdays(2, '1,2,3,5,6,7', 'MO'), ["Saint Brigid's Day", 'ga=Lá Fhéile Bríde', 'Imbolc'])
c.rule("St. Brigid's Day", on_weekdays(2, 1, 'FR'), ["Saint Brigid's Day", 'ga=Lá Fhéile Bríde', 'Imbolc'])
c.fixed("St. Patrick's Day", 3, 17, ["Saint Patrick's Day", 'ga=Lá Fhéile Pádraig'], '☘️')
c.easter('Easter Monday', 1, ['ga=Luan Cásca'], EASTER)
c.rule('May Bank Holiday', monthly_nth(5, '1MO'), ['May Day', 'May Holiday'])
c.rule('June Bank Holiday', monthly_nth(6, '1MO'), ['June Holiday'])
c.rule('August Bank Holiday', monthly_nth(8, '1MO'), ['August Holiday'])
c.rule('October Bank Holiday', monthly_nth(10, '-1MO'), ['October Holiday'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'ga=Lá Nollag'], XMAS)
c.fixed("St. Stephen's Day", 12, 26, ["Saint Stephen's Day", 'ga=Lá Fhéile Stiofáin', 'Boxing Day'])
c.substitute(["New Year's Day", "St. Patrick's Day", 'Christmas Day', "St. Stephen's Day"], ' (substitute day)')

# --- Belgium: the ten public holidays (Royal Decree of 18 April 1974). A holiday on a Sunday is
# made up on a day each employer or sector sets, so there are no substitute days.
c = Country('Belgium'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['nl=Nieuwjaar', 'Nieuwjaarsdag', "fr=Jour de l'An", 'de=Neujahr'], NY)
c.easter('Easter Monday', 1, ['nl=Paasmaandag', 'fr=Lundi de Pâques', 'de=Ostermontag'], EASTER)
c.fixed('Labour Day', 5, 1, ['nl=Dag van de Arbeid', 'fr=Fête du Travail', 'de=Tag der Arbeit'])
c.easter('Ascension Day', 39, ['nl=O.L.H. Hemelvaart', 'Onze-Lieve-Heer-Hemelvaart', 'fr=Ascension', 'de=Christi Himmelfahrt'])
c.easter('Whit Monday', 50, ['nl=Pinkstermaandag', 'fr=Lundi de Pentecôte', 'de=Pfingstmontag'])
c.fixed('Belgian National Day', 7, 21, ['nl=Nationale feestdag', 'fr=Fête nationale', 'de=Nationalfeiertag'], '🇧🇪')
c.fixed('Assumption Day', 8, 15, ['nl=O.L.V. Hemelvaart', 'Onze-Lieve-Vrouw-Hemelvaart', 'fr=Assomption', 'de=Mariä Himmelfahrt'])
c.fixed("All Saints' Day", 11, 1, ['nl=Allerheiligen', 'fr=Toussaint', 'de=Allerheiligen'])
c.fixed('Armistice Day', 11, 11, ['nl=Wapenstilstand', 'fr=Armistice', 'de=Waffenstillstand'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'nl=Kerstmis', 'fr=Noël', 'de=Weihnachten'], XMAS)

# --- Sweden: allmänna helgdagar (Lag 1989:253) other than the Sundays. Midsummer Eve, Christmas
# Eve and New Year's Eve are customary days off, not holidays.
c = Country('Sweden'); out.append(c)
c.fixed("New Year's Day", 1, 1, ['sv=Nyårsdagen'], NY)
c.fixed('Epiphany', 1, 6, ['sv=Trettondedag jul', 'Trettondagen'])
c.easter('Good Friday', -2, ['sv=Långfredagen'])
c.easter('Easter Sunday', 0, ['sv=Påskdagen', 'Easter'], EASTER)
c.easter('Easter Monday', 1, ['sv=Annandag påsk'])
c.fixed('Labour Day', 5, 1, ['sv=Första maj', 'May Day'])
c.easter('Ascension Day', 39, ['sv=Kristi himmelsfärds dag'])
c.easter('Whit Sunday', 49, ['sv=Pingstdagen', 'Pentecost'])
c.fixed('Swedish National Day', 6, 6, ['sv=Sveriges nationaldag', 'Nationaldagen'], '🇸🇪')
c.rule('Midsummer Day', on_weekdays(6, '20,21,22,23,24,25,26', 'SA'), ['sv=Midsommardagen'])
c.rule("All Saints' Day", on_weekdays(10, 31, 'SA'), ['sv=Alla helgons dag'])
c.rule("All Saints' Day", on_weekdays(11, '1,2,3,4,5,6', 'SA'), ['sv=Alla helgons dag'])
c.fixed('Christmas Day', 12, 25, ['Christmas', 'sv=Juldagen'], XMAS)
c.fixed('Second Day of Christmas', 12, 26, ['sv=Annandag jul', 'Boxing Day'])

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for c in out: write(c, folder)
print('wrote', len(out))
