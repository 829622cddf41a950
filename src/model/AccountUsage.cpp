/*
 * Formats an account's usage for display (window titles, currency balances and abbreviated
 * durations) and decodes the usage record from JSON. Balance::amount first rounds the decimal text
 * itself with parseAndRound, then hands the result to QLocale's currency layout. The number of
 * fraction digits and the currency sign are chosen per currency code. Window::title picks a
 * localised base from the window id or its duration, using abbreviatedDuration for durations
 * without a fixed label. Localised words and the locale are read from the shared Translator at
 * call time.
 */
#include "model/AccountUsage.h"

#include "model/Account.h"
#include "model/detail/Text.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// Unit suffixes as UTF-8 literals, converted with QString::fromUtf8 where abbreviatedDuration uses
// them.
struct UnitWords
{
    const char *day;
    const char *hour;
    const char *minute;
    bool spaced; // a space between a number and its unit
};

// Only the language is checked, never the country. Every language without a case gets unspaced
// "d", "h" and "m", e.g. "2d 3h"; Spanish gets "2 d 3 h".
UnitWords unitWords(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return {"天", "小时", "分钟", false};
    case QLocale::Japanese:
        return {"日", "時間", "分", false};
    case QLocale::Korean:
        return {"일", "시간", "분", false};
    case QLocale::Spanish:
        return {"d", "h", "min", true};
    default:
        return {"d", "h", "m", false};
    }
}

// Digits after the decimal point that a currency is usually shown with.
int currencyFractionDigits(const QString &code)
{
    // Codes are upper-cased before lookup, so "jpy" also gets 0 digits; any code not in the table
    // gets 2.
    static const QHash<QString, int> digits{
        {QStringLiteral("JPY"), 0}, {QStringLiteral("KRW"), 0}, {QStringLiteral("VND"), 0},
        {QStringLiteral("CLP"), 0}, {QStringLiteral("ISK"), 0}, {QStringLiteral("PYG"), 0},
        {QStringLiteral("UGX"), 0}, {QStringLiteral("XAF"), 0}, {QStringLiteral("XOF"), 0},
        {QStringLiteral("BHD"), 3}, {QStringLiteral("KWD"), 3}, {QStringLiteral("JOD"), 3},
        {QStringLiteral("OMR"), 3}, {QStringLiteral("TND"), 3}, {QStringLiteral("IQD"), 3},
        {QStringLiteral("LYD"), 3}};
    return digits.value(code.toUpper(), 2);
}

// The sign a locale writes a currency with: the locale's own symbol for its
// own currency, a common symbol where one is unambiguous, else the code.
QString currencySymbol(const QString &code, const QLocale &locale)
{
    const QString upper = code.toUpper();
    // The locale's own currency comes first, with its own symbol. After that, USD in any English
    // locale is "$", and the table is used otherwise; an unlisted code such as "CHF" shows as its
    // code.
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == upper)
        return locale.currencySymbol(QLocale::CurrencySymbol);
    static const QHash<QString, QString> symbols{
        {QStringLiteral("USD"), QStringLiteral("US$")}, {QStringLiteral("EUR"), QStringLiteral("€")},
        {QStringLiteral("GBP"), QStringLiteral("£")},   {QStringLiteral("CNY"), QStringLiteral("CN¥")},
        {QStringLiteral("JPY"), QStringLiteral("JP¥")}, {QStringLiteral("KRW"), QStringLiteral("₩")},
        {QStringLiteral("HKD"), QStringLiteral("HK$")}, {QStringLiteral("TWD"), QStringLiteral("NT$")}};
    if (upper == u"USD" && locale.language() == QLocale::English)
        return QStringLiteral("$");
    return symbols.value(upper, upper);
}

// Rounds a plain decimal text to `digits` fraction digits, half to even, in
// decimal arithmetic. Returns the digits without a point and the sign.
struct Decimal
{
    bool negative = false;
    QString integer;  // at least one digit
    QString fraction; // exactly `digits` digits
};

std::optional<Decimal> parseAndRound(const QString &text, int digits)
{
    // Accepts an optional sign, digits, an optional fraction and an optional exponent of one to
    // four digits. Grouping commas, spaces, "inf" and "nan" all fail to match. An empty text or a
    // lone "." matches but is rejected just below.
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,4}))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString intPart = match.captured(2);
    QString fracPart = match.captured(3);
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;
    int exponent = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    // Move the point by the exponent.
    QString all = intPart + fracPart;
    // Example "1.25e-1" with 2 digits: all is "125" and point is 1 - 1 = 0. That gives an empty
    // integer part and fraction "125", so kept is "12" and rest is "5". Nothing non-zero follows
    // the 5 and 2 is even, so there is no round-up, giving 0.12.
    qsizetype point = intPart.size() + exponent;
    // Example "5e-3": all is "5" and point is -2, so "00" is prepended to give "005" with the
    // point at the front.
    if (point < 0) {
        all.prepend(QString(-point, u'0'));
        point = 0;
    }
    // Example "12e3": all is "12" and point is 5, so "000" is appended, giving integer "12000" and
    // an empty fraction.
    if (point > all.size())
        all.append(QString(point - all.size(), u'0'));
    intPart = all.left(point);
    fracPart = all.mid(point);
    if (fracPart.size() < digits)
        fracPart.append(QString(digits - fracPart.size(), u'0'));

    // kept holds the integer digits and the first `digits` fraction digits with no point, so a
    // carry in the loop below can run from the fraction into the integer part.
    QString kept = intPart + fracPart.left(digits);
    const QString rest = fracPart.mid(digits);
    bool roundUp = false;
    if (!rest.isEmpty() && rest.at(0) > u'5')
        roundUp = true;
    else if (!rest.isEmpty() && rest.at(0) == u'5') {
        const bool beyondHalf = rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        // An empty kept (no integer digits and 0 fraction digits) counts as even, so ".5" with 0
        // digits rounds down to 0.
        const bool lastOdd = !kept.isEmpty() && (kept.back().digitValue() % 2 == 1);
        roundUp = beyondHalf || lastOdd;
    }
    if (kept.isEmpty())
        kept = QStringLiteral("0");
    if (roundUp) {
        qsizetype i = kept.size() - 1;
        // Example "9.995" with 2 digits: kept is "999" and the last digit is odd, so the 9s become
        // "000", a "1" is prepended, and the result is integer "10", fraction "00".
        while (i >= 0 && kept.at(i) == u'9') {
            kept[i] = u'0';
            --i;
        }
        if (i < 0)
            kept.prepend(u'1');
        else
            kept[i] = QChar(u'0' + kept.at(i).digitValue() + 1);
    }
    Decimal d;
    d.integer = kept.left(kept.size() - digits);
    d.fraction = kept.right(digits);
    while (d.integer.size() > 1 && d.integer.front() == u'0')
        d.integer.remove(0, 1);
    if (d.integer.isEmpty())
        d.integer = QStringLiteral("0");
    // A value that rounds to zero, e.g. "-0.001" with 2 digits, loses its sign, so no "-0.00" is
    // shown.
    const bool zero = !(d.integer + d.fraction).contains(QRegularExpression(QStringLiteral("[1-9]")));
    d.negative = match.captured(1) == u"-" && !zero;
    return d;
}

} // namespace

// Returns empty for NaN, infinity and anything under 60 seconds, negatives included. Example: 5430
// s is 90.5 min, which llround makes 91, so 0 d, 1 h and 31 m give "1h 31m". Zero units are
// skipped and at most two are kept, so 1 d 2 h 5 m gives "1d 2h": the minutes are dropped, not
// rounded.
QString abbreviatedDuration(double seconds, const QLocale &locale)
{
    if (!std::isfinite(seconds) || seconds < 60)
        return {};
    const qint64 minutes = qint64(std::llround(seconds / 60.0));
    const qint64 values[3] = {minutes / 1440, (minutes % 1440) / 60, minutes % 60};
    const UnitWords words = unitWords(locale);
    const char *names[3] = {words.day, words.hour, words.minute};
    QStringList parts;
    for (int i = 0; i < 3 && parts.size() < 2; ++i) {
        if (values[i] == 0)
            continue;
        parts.append(locale.toString(values[i]) + (words.spaced ? QStringLiteral(" ") : QString()) +
                     QString::fromUtf8(names[i]));
    }
    // Chinese and Japanese parts are joined with no space; Korean and all other languages are
    // joined with a single space.
    const bool cjk = locale.language() == QLocale::Chinese || locale.language() == QLocale::Japanese;
    return parts.join(cjk ? QString() : QStringLiteral(" "));
}

// Ids holding ":" are titled by durationMinutes. 300 and 10080 have fixed labels; any other value,
// e.g. 1440, is written by abbreviatedDuration (minutes times 60). A result under a minute comes
// back empty and falls back to the used-quota text. A scope is appended after the separator.
QString AccountUsage::Window::title() const
{
    const QString sep = modeltext::joinSeparator();
    if (id.contains(u':')) {
        QString base;
        if (!durationMinutes)
            base = L("已用额度");
        else if (*durationMinutes == 300)
            base = L("5 小时");
        else if (*durationMinutes == 10080)
            base = L("7 天");
        else {
            base = abbreviatedDuration(*durationMinutes * 60, Translator::shared().locale());
            if (base.isEmpty())
                base = L("已用额度");
        }
        return scope ? base + sep + *scope : base;
    }
    if (id == u"five_hour")
        return L("5 小时");
    if (id == u"seven_day")
        return L("7 天");
    // Ids other than the two exact ones are titled as five-hour unless they start with
    // "seven_day_". mid(10) drops a ten-character prefix, the length of both "seven_day_" and
    // "five_hour_", so "seven_day_opus" gives "opus".
    const QString base = id.startsWith(u"seven_day_") ? L("7 天") : L("5 小时");
    QString name = id.mid(10);
    // Underscores become spaces before modeltext::capitalized runs.
    name.replace(u'_', u' ');
    return base + sep + modeltext::capitalized(name);
}

AccountUsage::Window AccountUsage::Window::fromJson(const JsonReader &json)
{
    Window w;
    w.id = json.required<QString>("id");
    w.usedPercent = json.required<double>("usedPercent");
    w.resetsAt = json.optional<QString>("resetsAt");
    w.durationMinutes = json.optional<double>("durationMinutes");
    w.scope = json.optional<QString>("scope");
    return w;
}

QString AccountUsage::Balance::amount(const QString &text) const
{
    const int digits = currencyFractionDigits(currency);
    const auto decimal = parseAndRound(text, digits);
    // Text that does not parse, e.g. "1,234.5", comes back as written with the code, as "1,234.5
    // USD".
    if (!decimal)
        return text + u' ' + currency;
    const QLocale locale = Translator::shared().locale();
    // Rounded in decimal first, so the value handed to the locale's currency
    // layout already holds exactly the digits to show. A negative amount is
    // written with the locale's minus sign, not in accounting parentheses.
    const QString plain = decimal->integer + (digits > 0 ? u'.' + decimal->fraction : QString());
    // The symbol comes from currencySymbol and the precision from currencyFractionDigits, so for
    // example JPY shows no decimals. The sign is left out of plain so the locale only ever lays
    // out a non-negative value.
    const QString shown = locale.toCurrencyString(plain.toDouble(), currencySymbol(currency, locale), digits);
    return decimal->negative ? locale.negativeSign() + shown : shown;
}

AccountUsage::Balance AccountUsage::Balance::fromJson(const JsonReader &json)
{
    Balance b;
    b.currency = json.required<QString>("currency");
    b.total = json.required<QString>("total");
    b.granted = json.optional<QString>("granted");
    b.toppedUp = json.optional<QString>("toppedUp");
    return b;
}

// Same precedence as Account::displayPlan: an explicit planName wins, and plan is only run through
// planLabel when no name was sent.
std::optional<QString> AccountUsage::displayPlan() const
{
    if (planName)
        return planName;
    if (plan)
        return planLabel(*plan);
    return std::nullopt;
}

AccountUsage AccountUsage::fromJson(const JsonReader &json)
{
    AccountUsage u;
    u.plan = json.optional<QString>("plan");
    u.planName = json.optional<QString>("planName");
    u.windows = json.required<QList<Window>>("windows");
    u.balances = json.optional<QList<Balance>>("balances");
    u.checkedAt = json.required<QString>("checkedAt");
    u.status = json.required<QString>("status");
    u.message = json.optional<QString>("message");
    return u;
}
