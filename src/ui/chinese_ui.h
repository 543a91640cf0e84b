#pragma once
// Chinese for the texts that Qt supplies itself: the captions of standard buttons, the context menus
// of edit boxes, the file dialogs. The program's own texts are Chinese already.

class QCoreApplication;
class QMessageBox;

// Loads Qt's simplified-Chinese catalogues (qtbase, qtwebengine) from Qt's translations folder into
// the application. False when none could be loaded (the package with Qt's translations is missing);
// Qt's texts then stay English.
bool installQtChineseTranslations(QCoreApplication& application);

// Gives the box's OK and Cancel buttons the captions 确定 and 取消, with or without the catalogues.
void useChineseButtonCaptions(QMessageBox& box);
