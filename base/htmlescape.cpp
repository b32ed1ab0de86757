/*
 * Escapes in one pass over the UTF-16 units, so the ampersand an escape writes is never escaped
 * again.
 */
#include "base/htmlescape.h"

namespace base {

void appendEscapedHtml(QStringView text, QString& out)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
}

QString escapeHtmlAttribute(const QString& text)
{
    QString out;
    // The 16 spare units fit three quotes, each growing by 5; beyond that the string reallocates.
    out.reserve(text.size() + 16);
    appendEscapedHtml(text, out);
    return out;
}

} // namespace base
