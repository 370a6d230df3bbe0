#pragma once
#include <QDialog>

// "About": product, version and a logo.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};
