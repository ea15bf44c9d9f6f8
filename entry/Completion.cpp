// Completion from a list of texts, anywhere in a text, whatever the case and the accents.
#include "entry/Completion.h"

#include "folding/Folding.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Completes typed text by searching folded copies of the texts while showing and inserting the
// originals. The model serves each row as written under the display and edit roles and folded
// under this role, which the completer matches on. What is typed is folded in splitPath before the
// search, and pathFromIndex turns the chosen row back into its original text.
constexpr int FoldedRole = Qt::UserRole + 1;

class FoldedList : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void Set(const QStringList& texts)
    {
        // Both lists change inside one reset, so a row number means the same text in each.
        beginResetModel();
        texts_ = texts;
        folded_.clear();
        longestFolded_ = 0;
        for (const QString& text : texts) {
            folded_ << FoldingCompleter::Fold(text);
            longestFolded_ = std::max(longestFolded_, folded_.constLast().size());
        }
        endResetModel();
    }
    qsizetype LongestFolded() const { return longestFolded_; }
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
    qsizetype longestFolded_ = 0;
};

} // namespace

FoldingCompleter::FoldingCompleter(QObject* parent) : QCompleter(parent)
{
    // SetTexts, Texts and splitPath cast model() to FoldedList unchecked, so no other kind of
    // model may replace this one.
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

QString FoldingCompleter::Fold(const QString& text, qsizetype limit)
{
    return Folding::Fold(text, limit);
}

// The single element makes the whole entry one key for the flat list, whatever characters it
// holds.
QStringList FoldingCompleter::splitPath(const QString& path) const
{
    // A pasted page of text is folded only as far as any known text could
    // still hold it.
    return {Fold(path, static_cast<const FoldedList*>(model())->LongestFolded())};
}

// The default would return the completion role's data, putting the folded text into the field.
QString FoldingCompleter::pathFromIndex(const QModelIndex& index) const
{
    return index.data(Qt::DisplayRole).toString();
}

bool FoldingCompleter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == popup() && popup()->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With no row highlighted, Enter takes the first match. The row must be made current
        // before the base filter runs, since that reads the current index to complete.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !popup()->currentIndex().isValid() &&
            completionCount() > 0)
            popup()->setCurrentIndex(completionModel()->index(0, 0));
    }
    return QCompleter::eventFilter(watched, event);
}
