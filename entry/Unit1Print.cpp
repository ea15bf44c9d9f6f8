#include "entry/Unit1.h"

void TForm1::CreateReport() {}

void TForm1::SpeedButton1Click() {}
