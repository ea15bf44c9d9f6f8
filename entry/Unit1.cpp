// The entry window's controls as designed, and its keyboard rule for walking the fields.
#include "entry/Unit1.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <array>
#include <map>
#include <variant>

namespace {

// WindowText stands for whatever the palette gives, so ColourOf looks it up; the other three are
// the same under every palette.
enum class Colour { WindowText, White, Red, Blue };

// The defaults describe the window's own font, so a control that keeps them needs no font or
// palette of its own.
struct FontDescription
{
    int pixelSize = 11;
    bool bold = false;
    Colour colour = Colour::WindowText;
};

// Used twice: the constructor gives it to the window, and ApplyFont compares against it to see
// which controls can simply inherit.
constexpr FontDescription Regular{};

using Handler = void (TForm1::*)();

// The window's stored description: every control in creation order (later
// ones are drawn over earlier ones), with its member, geometry within
// ScrollBox1, caption, font, tab order and event handler (the edits' and memos'
// exit, the button's click). Tab order -1: not a tab stop.
struct ControlDescription
{
    // The pointer type held here selects the class CreateControls builds, so a new kind of control
    // needs its own alternative.
    std::variant<TLabel * TForm1::*, TSpeedButton * TForm1::*, TLabeledEdit * TForm1::*, TMemo * TForm1::*> member;
    // Becomes the object name, by which WithControl finds the edits and memos; it must match the
    // control name in ReceiptFields.
    const char* name;
    int left, top, width, height;
    const char* caption;
    FontDescription font;
    // Used as an index into tabStops: the values must be unique and run from 0 without a gap,
    // because the chain ends at the first empty place.
    int tabOrder;
    Handler handler;
};

// The white RECIBO at 17,18 is created before the red one at 19,20, so it shows as an edge two
// pixels up and to the left.
constexpr FontDescription TitleShadow{32, true, Colour::White};
constexpr FontDescription Title{32, true, Colour::Red};
constexpr FontDescription ButtonFont{11, true, Colour::Red};
constexpr FontDescription Big{19, true, Colour::Blue};

// The size must equal the number of rows: a missing row would be zero-filled, and CreateControls
// would then write through a null member pointer.
const std::array<ControlDescription, 16> Controls{{
    {&TForm1::Label4, "Label4", 17, 18, 127, 37, "RECIBO", TitleShadow, -1, nullptr},
    {&TForm1::Label1, "Label1", 16, 160, 82, 13, ReceiptFields[FieldIndex(&Receipt::AmountInWords)].caption, Regular,
     -1, nullptr},
    {&TForm1::Label2, "Label2", 16, 216, 47, 13, ReceiptFields[FieldIndex(&Receipt::Reference)].caption, Regular, -1,
     nullptr},
    {&TForm1::Label3, "Label3", 19, 20, 127, 37, "RECIBO", Title, -1, nullptr},
    {&TForm1::SpeedButton1, "SpeedButton1", 440, 26, 73, 30, "Imprimir...", ButtonFont, -1, &TForm1::SpeedButton1Click},
    {&TForm1::LabeledEdit1, "LabeledEdit1", 160, 25, 121, 32, ReceiptFields[FieldIndex(&Receipt::Number)].caption, Big,
     0, nullptr},
    {&TForm1::LabeledEdit2, "LabeledEdit2", 288, 25, 145, 32, ReceiptFields[FieldIndex(&Receipt::Value)].caption, Big,
     1, &TForm1::LabeledEdit2Exit},
    {&TForm1::LabeledEdit3, "LabeledEdit3", 16, 80, 497, 21, ReceiptFields[FieldIndex(&Receipt::ReceivedFrom)].caption,
     Regular, 2, nullptr},
    {&TForm1::LabeledEdit4, "LabeledEdit4", 16, 128, 497, 21, ReceiptFields[FieldIndex(&Receipt::PayerAddress)].caption,
     Regular, 3, nullptr},
    {&TForm1::Memo1, "Memo1", 16, 175, 497, 32, nullptr, Regular, 4, nullptr},
    {&TForm1::Memo2, "Memo2", 16, 232, 497, 32, nullptr, Regular, 5, nullptr},
    {&TForm1::LabeledEdit5, "LabeledEdit5", 16, 283, 185, 21, ReceiptFields[FieldIndex(&Receipt::City)].caption,
     Regular, 6, &TForm1::LabeledEdit5Exit},
    {&TForm1::LabeledEdit6, "LabeledEdit6", 208, 283, 305, 21, ReceiptFields[FieldIndex(&Receipt::Date)].caption,
     Regular, 7, nullptr},
    {&TForm1::LabeledEdit7, "LabeledEdit7", 16, 324, 297, 21, ReceiptFields[FieldIndex(&Receipt::Issuer)].caption,
     Regular, 8, nullptr},
    {&TForm1::LabeledEdit8, "LabeledEdit8", 320, 324, 193, 21, ReceiptFields[FieldIndex(&Receipt::IssuerId)].caption,
     Regular, 9, &TForm1::LabeledEdit8Exit},
    {&TForm1::LabeledEdit9, "LabeledEdit9", 16, 363, 497, 21,
     ReceiptFields[FieldIndex(&Receipt::IssuerAddress)].caption, Regular, 10, nullptr},
}};

// The widest controls end at 16 + 497 = 513 and the lowest at 363 + 21 = 384, which leaves margins
// of 22 and 29 pixels. CreateMenu later adds the menu's height to the window.
constexpr int ClientWidth = 535;
constexpr int ClientHeight = 413;

QColor ColourOf(Colour colour, const QPalette& palette)
{
    switch (colour) {
    case Colour::White: return Qt::white;
    case Colour::Red: return Qt::red;
    case Colour::Blue: return Qt::blue;
    case Colour::WindowText: break;
    }
    return palette.color(QPalette::WindowText);
}

QFont FontOf(const FontDescription& description)
{
    // One family a designed size (three in all), looked up once.
    static std::map<int, QString> families;
    // The first use of a size inserts an empty string, which marks the family as not looked up
    // yet; the reference lets the result be stored in place.
    QString& family = families[description.pixelSize];
    if (family.isEmpty())
        family = TForm::InstalledSansFamily(QStringLiteral("MS Sans Serif"), description.pixelSize);
    QFont font(family);
    // The designed screen font has no kerning or ligatures either; skipping
    // the shaping halves the time of writing the words into Memo1.
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    // Pixels rather than points, as the controls' geometry is in fixed pixels too.
    font.setPixelSize(description.pixelSize);
    font.setBold(description.bold);
    return font;
}

void ApplyFont(QWidget& widget, const FontDescription& description)
{
    // A widget without a font of its own inherits the window's, so only a different size or weight
    // is set. Colour is handled apart, through the palette.
    if (description.pixelSize != Regular.pixelSize || description.bold != Regular.bold)
        widget.setFont(FontOf(description));
    if (description.colour != Colour::WindowText) {
        QPalette palette = widget.palette();
        const QColor colour = ColourOf(description.colour, palette);
        // Qt's labels, buttons and edits draw their text with different palette roles; setting all
        // three lets one function serve every kind of control.
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::ButtonText, colour);
        palette.setColor(QPalette::Text, colour);
        widget.setPalette(palette);
    }
}

} // namespace

TForm1::TForm1()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("RECIBO"));
    SetClientSize(ClientWidth, ClientHeight);
    setFont(FontOf(Regular));
    // Button-face background.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    OnKeyPress = [this](QChar& key) { FormKeyPress(key); };

    // The controls come first: CreateMenu measures ScrollBox1 and sets SpeedButton1's tip, and
    // WatchTaxId keeps LabeledEdit8's palette as its unmarked look.
    CreateControls();
    CreateReport();
    CreateMenu();
    WatchTaxId();
    WatchEdits();
}

TForm1::~TForm1()
{
    // The list reads the book, which goes before the window's children do.
    delete bookWindow_;
}

void TForm1::CreateControls()
{
    ScrollBox1 = new TScrollBox(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(0, 0, ClientWidth, ClientHeight);
    // The controls must be direct children of this widget, since WithControl and CompletedFields
    // search no deeper.
    QWidget* content = ScrollBox1->Content();

    std::array<QWidget*, Controls.size()> tabStops{};
    for (const ControlDescription& row : Controls) {
        // The lambda is compiled once for each pointer type in the variant; its explicit QWidget*
        // result gives them the common return type std::visit requires.
        QWidget* created = std::visit(
            [&](auto member) -> QWidget* {
                using Control = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                auto* control = new Control(content);
                this->*member = control;
                // Checked at compile time, so a class without SetCaption simply skips its caption.
                if constexpr (requires { control->SetCaption(QString()); })
                    control->SetCaption(QString::fromUtf8(row.caption));
                // A handler given to a control that is neither a button nor a TWinControl would be
                // dropped without any error.
                if (row.handler) {
                    const TNotifyEvent handler = [this, h = row.handler] { (this->*h)(); };
                    if constexpr (std::is_same_v<Control, TSpeedButton>)
                        control->OnClick = handler;
                    else if constexpr (std::is_base_of_v<TWinControl, Control>)
                        control->OnExit = handler;
                }
                return control;
            },
            row.member);
        created->setObjectName(QString::fromLatin1(row.name));
        created->setGeometry(row.left, row.top, row.width, row.height);
        ApplyFont(*created, row.font);
        // Controls outside the tab order lose keyboard focus altogether, except the button, which
        // keeps the policy its class gave it.
        if (row.tabOrder >= 0)
            tabStops[static_cast<std::size_t>(row.tabOrder)] = created;
        else if (!qobject_cast<TSpeedButton*>(created))
            created->setFocusPolicy(Qt::NoFocus);
    }

    QWidget* previous = nullptr;
    // Links neighbours in pairs, 0 to 1, then 1 to 2, up to 9 to 10; place 11 is empty and ends
    // the loop. It runs after all controls exist because creation order differs from tab order.
    for (QWidget* stop : tabStops) {
        if (!stop)
            break;
        if (previous)
            setTabOrder(previous, stop);
        previous = stop;
    }
    SetActiveControl(tabStops.front());
}

// Handles Enter (13) and Esc (27) and leaves other characters alone. The key is a reference, so
// the 0 written for Enter reaches the caller, while Esc goes back unchanged.
void TForm1::FormKeyPress(QChar& key)
{
    if (key == QChar(13)) {
        key = QChar(0);
        SelectNext(true);
    } else if (key == QChar(27)) {
        SelectNext(false);
    }
}
