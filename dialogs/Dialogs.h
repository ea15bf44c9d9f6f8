// The program's message and error boxes, under the application's title.
#pragma once

#include <QString>

namespace Dialogs {

// The caption every message box carries: the application's title.
QString Title();
void SetTitle(const QString& title);

// Texts longer than this show their beginning and end around an ellipsis.
inline constexpr qsizetype MaxShownLength = 1000;

// Modal box, no icon, one OK button, centred on the screen; returns once closed.
// The text is shown as plain text, never as markup.
void ShowMessage(const QString& text);

// The error box for an error that escaped an event handler: stop icon, OK button.
void ShowError(const QString& text);

// A question with Sim and Não (the default), plain text, captioned with the
// title and centred on the screen; true for Sim.
bool Ask(const QString& text);

// An error that may pass: stop icon, "Tentar de novo" (the default) and
// "Voltar" (also Esc and closing the box); true for Tentar de novo.
bool AskRetry(const QString& text);

} // namespace Dialogs
