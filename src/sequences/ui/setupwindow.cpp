/*
 * Builds the modeless setup dialog with a sequences tab and a station tab, plus a note line above
 * them. It keeps the sequences page's unit system in step with the station page. Every way out
 * goes through requestReturn: either tab's Return button, the title bar's close button and Escape.
 * The sequences page can then ask about unsaved edits before leave() emits returned() and closes.
 * m_leaving lets that final close pass through instead of asking again.
 */
#include "setupwindow.h"
#include "prompter.h"
#include "sequencepage.h"
#include "stationpage.h"
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace store;

SetupWindow::SetupWindow(DatabaseConnection *connection, QWidget *parent, const QString &settingsDir,
                         std::shared_ptr<Prompter> prompter, int unitSystem)
    : QDialog(parent),
      m_prompter(prompter ? std::move(prompter) : std::make_shared<DialogPrompter>())
{
    setObjectName(QStringLiteral("SetupWindow"));
    setWindowTitle(QStringLiteral("KX720pH Setup"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(false);

    m_settingsNote = new QLabel(this);
    m_settingsNote->setObjectName(QStringLiteral("lblSettingsNote"));
    m_settingsNote->setWordWrap(true);
    m_settingsNote->hide();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_sequences = new SequencePage(connection, m_prompter.get(), m_tabs);
    m_station = new StationPage(settingsDir, m_prompter.get(), unitSystem, m_tabs);
    // Copied once here because unitSystemChanged is emitted only on later changes.
    m_sequences->setUnitSystem(m_station->unitSystem());
    connect(m_station, &StationPage::unitSystemChanged, m_sequences, &SequencePage::setUnitSystem);
    m_tabs->addTab(m_sequences, QStringLiteral("Test Sequences"));
    m_tabs->addTab(m_station, QStringLiteral("Station Settings"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_settingsNote);
    layout->addWidget(m_tabs);

    connect(m_sequences->returnButton(), &QPushButton::clicked, this, &SetupWindow::requestReturn);
    connect(m_station->returnButton(), &QPushButton::clicked, this, &SetupWindow::requestReturn);
    connect(m_station, &StationPage::noteChanged, this, &SetupWindow::showSettingsNote);
    showSettingsNote(m_station->note(), m_station->noteIsProblem());
    resize(1100, 720);
}

SetupWindow::~SetupWindow() = default;

int SetupWindow::unitSystem() const
{
    return m_station->unitSystem();
}

void SetupWindow::requestReturn()
{
    m_sequences->confirmLeave([this] { leave(); });
}

void SetupWindow::leave()
{
    // Set before close() so closeEvent and reject take the default path rather than calling
    // requestReturn again.
    m_leaving = true;
    // The main window shows again before this one goes away.
    emit returned();
    close();
}

void SetupWindow::closeEvent(QCloseEvent *event)
{
    if (m_leaving) {
        QDialog::closeEvent(event);
        return;
    }
    // The title bar's close button leaves like "&Return".
    event->ignore();
    requestReturn();
}

void SetupWindow::reject()
{
    if (m_leaving) {
        QDialog::reject();
        return;
    }
    // Escape leaves like "&Return" too.
    requestReturn();
}

void SetupWindow::showSettingsNote(const QString &note, bool problem)
{
    m_settingsNote->setText(note);
    m_settingsNote->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
    m_settingsNote->setVisible(!note.isEmpty());
}
