/*
 * Builds the About box: a logo painted into a pixmap at run time, centred lines of text with the
 * version taken from the build, and an OK button that accepts the dialog.
 */
#include "aboutdialog.h"
#include "app/version.h"
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A small drawn logo: the bob inside the cup.
QPixmap logo()
{
    // The pixmap starts transparent, so only the painted outline and bob show against the dialog.
    QPixmap pm(72, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 4));
    p.drawRoundedRect(8, 8, 56, 60, 6, 6);
    // The bob is drawn after the cup outline and rises above its top edge (y 4 against 8). The pen
    // is cleared so the bob has no border.
    p.setBrush(QColor(230, 150, 40));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(24, 4, 24, 52, 4, 4);
    return pm;
}
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    auto *layout = new QVBoxLayout(this);
    auto *image = new QLabel(this);
    image->setPixmap(logo());
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    const QStringList lines = {
        QStringLiteral("Rovudaze of KX720pH viscometer for fracture fluids"),
        QStringLiteral("Rheology you can design a job on."),
        QStringLiteral("Version " ROVUDAZE_VERSION),
        QStringLiteral("2024-2026"),
        QStringLiteral("Runs up to eight instruments; reviews, charts and reports saved tests."),
    };
    for (const QString &line : lines) {
        auto *label = new QLabel(line, this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
}
