// The reference of the start-up benchmark: a bare Qt dialog, shown modally.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(916, 518);
    return dialog.exec();
}
