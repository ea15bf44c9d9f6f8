#include "entry/Unit1.h"

void TForm1::LabeledEdit2Exit() {}

void TForm1::LabeledEdit5Exit() {}
