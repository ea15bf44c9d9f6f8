#include "entry/Completion.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QKeyEvent>

namespace {

constexpr int FoldedRole = Qt::UserRole + 1;

class FoldedList : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void Set(const QStringList& texts)
    {
        beginResetModel();
        texts_ = texts;
        folded_.clear();
        for (const QString& text : texts)
            folded_ << FoldingCompleter::Fold(text);
        endResetModel();
    }
    QStringList Texts() const { return texts_; }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(texts_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= texts_.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return texts_.at(index.row());
        if (role == FoldedRole)
            return folded_.at(index.row());
        return {};
    }

private:
    QStringList texts_;
    QStringList folded_;
};

} // namespace

FoldingCompleter::FoldingCompleter(QObject* parent) : QCompleter(parent)
{
    setModel(new FoldedList(this));
    setCompletionRole(FoldedRole);
    setCaseSensitivity(Qt::CaseSensitive); // both sides are folded already
    setFilterMode(Qt::MatchContains);
    setModelSorting(QCompleter::UnsortedModel);
    setCompletionMode(QCompleter::PopupCompletion);
    setMaxVisibleItems(8);
}

void FoldingCompleter::SetTexts(const QStringList& texts)
{
    static_cast<FoldedList*>(model())->Set(texts);
}

QStringList FoldingCompleter::Texts() const
{
    return static_cast<const FoldedList*>(model())->Texts();
}

QString FoldingCompleter::Fold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    return folded.toCaseFolded();
}

QStringList FoldingCompleter::splitPath(const QString& path) const
{
    return {Fold(path)};
}

QString FoldingCompleter::pathFromIndex(const QModelIndex& index) const
{
    return index.data(Qt::DisplayRole).toString();
}

bool FoldingCompleter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == popup() && popup()->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !popup()->currentIndex().isValid() &&
            completionCount() > 0)
            popup()->setCurrentIndex(completionModel()->index(0, 0));
    }
    return QCompleter::eventFilter(watched, event);
}
