#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Forms.h"

#include <QDate>

#include <functional>

class TQuickRep;

// The receipt entry window. Its controls are public so that tests and tools
// can reach them by the names they carry.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    TScrollBox* ScrollBox1 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TLabeledEdit* LabeledEdit1 = nullptr;
    TLabeledEdit* LabeledEdit2 = nullptr;
    TLabeledEdit* LabeledEdit3 = nullptr;
    TLabeledEdit* LabeledEdit4 = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* Memo2 = nullptr;
    TLabeledEdit* LabeledEdit5 = nullptr;
    TLabeledEdit* LabeledEdit6 = nullptr;
    TLabeledEdit* LabeledEdit7 = nullptr;
    TLabeledEdit* LabeledEdit8 = nullptr;
    TLabeledEdit* LabeledEdit9 = nullptr;

    // The receipt's print layout, never shown in this window.
    TQuickRep* QuickRep1 = nullptr;

    // Today's date, as the date field writes it; tests set a fixed one.
    std::function<QDate()> CurrentDate = [] { return QDate::currentDate(); };

    void FormKeyPress(QChar& key);
    void LabeledEdit2Exit();
    void LabeledEdit5Exit();
    void SpeedButton1Click();

    // The receipt book's file, when it is not the default one.
    void SetBookPath(const QString& path) { bookPath_ = path; }

private:
    void CreateControls();
    void CreateReport();

    QString bookPath_;
};
