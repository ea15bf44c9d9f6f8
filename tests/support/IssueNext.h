// A test program started again as a desk that issues receipts each with the next number, as a window does:
// proposed, and when another desk took it, the free one. Desks at once, as real processes, on one book.
#pragma once

#include "book/ReceiptStore.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

// The arguments that start the test's own program as such a desk.
inline QStringList IssueNextArguments(const QString& book, int count)
{
    return {QStringLiteral("--issue-next"), book, QString::number(count)};
}

// First in the test's main(): when started with IssueNextArguments(), the
// desk issues that many receipts made by `sample` from their numbers into
// the book at that address and gives its exit code (0, or 1 with the book's
// message on standard error); otherwise nothing.
inline std::optional<int> RunIssueNext(int argc, char** argv, const std::function<Receipt(const QString&)>& sample)
{
    if (argc != 4 || qstrcmp(argv[1], "--issue-next") != 0)
        return std::nullopt;
    QCoreApplication application(argc, argv);
    try {
        ReceiptStore store(BookAddress::Parse(QString::fromLocal8Bit(argv[2])));
        for (int i = 0; i < std::atoi(argv[3]); ++i) {
            QString number = store.ProposeNextNumber();
            for (IssueResult result; !(result = store.IssueOne(sample(number))).id;)
                number = result.nextFree;
        }
    } catch (const EBookError& error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
    return 0;
}
