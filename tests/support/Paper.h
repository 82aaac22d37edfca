// A PDF read back as a person reads it: its pages and the text on each (poppler's pdfinfo and
// pdftotext), and what every page of a printed list carries.
#pragma once

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace test {

inline QString runPoppler(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(runPoppler("pdfinfo", {pdf}));
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// The page's text, laid out as on the page.
inline QString pdfPage(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    return runPoppler("pdftotext", {"-layout", "-f", number, "-l", number, pdf, "-"});
}

// The date as the list prints it.
inline QString printedDate()
{
    return QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
}

// Each page's title, date, headings and "Page N of M".
inline void expectListPages(const QString& pdf, const QString& title, const QStringList& headings)
{
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 0);
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfPage(pdf, page);
        EXPECT_TRUE(text.trimmed().startsWith(title)) << "page " << page << ": " << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(printedDate())) << "page " << page << " lacks the date";
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)))
            << "page " << page << ": " << text.right(200).toStdString();
        // Headings in words: a heading of two words may wrap in its column, each word whole.
        const QString words = text.simplified();
        for (const QString& heading : headings) {
            for (const QString& word : heading.split(' '))
                EXPECT_TRUE(words.contains(word)) << "page " << page << " lacks the heading " << heading.toStdString();
        }
    }
}

} // namespace test
