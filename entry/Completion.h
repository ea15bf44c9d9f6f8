// Completion from a list of texts, anywhere in a text, whatever the case and the accents.
#pragma once

#include <QCompleter>
#include <QStringList>

// Completes from a list of texts kept in its order (most recent first),
// matching anywhere in a text, whatever the case and the accents: "joao"
// finds "João".
class FoldingCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit FoldingCompleter(QObject* parent);

    void SetTexts(const QStringList& texts);
    QStringList Texts() const;

    // Lower case, accents dropped. With a limit, folding stops once the
    // result is longer than that: such a text is found in none shorter.
    static QString Fold(const QString& text, qsizetype limit = -1);

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;

protected:
    // Enter with the list open and nothing chosen in it takes the first
    // completion, as it is the one the list offers first.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
