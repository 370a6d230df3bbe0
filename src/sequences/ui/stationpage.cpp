/*
 * Runs the station settings tab. It covers which Comm port each unit uses, which device each Comm
 * port maps to, the unit system and the audit-trail option, kept in three files under the settings
 * directory. The constructor builds the widgets, then load() fills them with m_loading set, so
 * signals fired during filling do not count as user edits. Edits change m_unitSystem, m_portMap or
 * m_audit at once and mark the last two as edited. save() always writes the station file and the
 * others only when edited. Status and problems go to SetupWindow through noteChanged.
 */
#include "stationpage.h"
#include "prompter.h"
#include "sequences/serialportchoices.h"
#include "sequences/unitsystem.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace sequences;

namespace {

// Builds "None" followed by "Comm 1" up to "Comm Ports", so a combo index equals its port number.
// "None" sits at index 0 and "Comm 3" at index 3.
QStringList portEntries()
{
    QStringList entries{QStringLiteral("None")};
    for (int n = 1; n <= StationPage::Ports; ++n)
        entries << QStringLiteral("Comm %1").arg(n);
    return entries;
}

} // namespace

// An empty settingsDir falls back to the working directory at construction time. buildLayout must
// run before load, which writes into the widgets it creates.
StationPage::StationPage(const QString &settingsDir, Prompter *prompter, int unitSystem, QWidget *parent)
    : QWidget(parent),
      m_dir(settingsDir.isEmpty() ? QDir::currentPath() : settingsDir),
      m_prompter(prompter),
      m_unitSystem(unitSystem)
{
    buildLayout();
    load();
}

// Each file path joins m_dir with that settings type's own file name.
QString StationPage::settingsPath() const
{
    return QDir(m_dir).filePath(StationSettings::fileName());
}
QString StationPage::portMapPath() const
{
    return QDir(m_dir).filePath(PortMap::fileName());
}
QString StationPage::auditSettingsPath() const
{
    return QDir(m_dir).filePath(AuditSettings::fileName());
}

void StationPage::buildLayout()
{
    m_cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    m_cmdSave->setObjectName(QStringLiteral("cmdSaveStation"));
    m_cmdReturn = new QPushButton(QStringLiteral("&Return"), this);
    m_cmdReturn->setObjectName(QStringLiteral("cmdReturnStation"));
    m_cmdReturn->setToolTip(QStringLiteral("Click here to return to main menu"));
    connect(m_cmdSave, &QPushButton::clicked, this, &StationPage::save);

    auto *columns = new QHBoxLayout;
    columns->addWidget(buildUnitPorts());
    columns->addWidget(buildDeviceMap());
    auto *right = new QVBoxLayout;
    right->addWidget(buildUnitSystem());
    right->addWidget(buildAudit());
    right->addStretch();
    columns->addLayout(right);
    columns->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdReturn);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addStretch();
    layout->addLayout(buttons);
}

QWidget *StationPage::buildUnitPorts()
{
    auto *box = new QGroupBox(QStringLiteral("Commport setup for KX720:"), this);
    auto *grid = new QGridLayout(box);
    const QStringList entries = portEntries();
    // Rows and object names count units from 1. Changing a unit's port refreshes every device
    // label.
    for (int u = 0; u < Units; ++u) {
        auto *combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("cmbUnitPort%1").arg(u + 1));
        combo->addItems(entries);
        auto *device = new QLabel(box);
        device->setObjectName(QStringLiteral("lblUnitDevice%1").arg(u + 1));
        device->setMinimumWidth(140);
        grid->addWidget(new QLabel(QStringLiteral("Unit %1:").arg(u + 1), box), u, 0);
        grid->addWidget(combo, u, 1);
        grid->addWidget(device, u, 2);
        m_unitPorts[std::size_t(u)] = combo;
        m_unitDevices[std::size_t(u)] = device;
        connect(combo, &QComboBox::currentIndexChanged, this, &StationPage::updateDeviceLabels);
    }
    return box;
}

QWidget *StationPage::buildDeviceMap()
{
    auto *box = new QGroupBox(QStringLiteral("Serial devices on this computer:"), this);
    box->setToolTip(QStringLiteral("The device each \"Comm\" port stands for; leave empty for the default"));
    auto *grid = new QGridLayout(box);
    // Every port combo gets the same list: an empty first entry, then one entry per available
    // choice carrying the bare device as item data.
    const QList<SerialPortChoice> available =
        serialPortChoices(QStringLiteral("/dev/serial/by-id"), availableSerialPorts());
    for (int p = 1; p <= Ports; ++p) {
        auto *combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("cmbPortDevice%1").arg(p));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItem(QString());
        for (const SerialPortChoice &choice : available) {
            const QString shown = choice.description.isEmpty()
                ? choice.device
                : QStringLiteral("%1  (%2)").arg(choice.device, choice.description);
            combo->addItem(shown, choice.device);
        }
        // The grey placeholder shows the port's default device whenever the text is empty.
        combo->lineEdit()->setPlaceholderText(PortMap::defaultDevice(p));
        combo->setMinimumWidth(160);
        grid->addWidget(new QLabel(QStringLiteral("Comm %1").arg(p), box), p - 1, 0);
        grid->addWidget(combo, p - 1, 1);
        m_portDevices[std::size_t(p - 1)] = combo;
        // A chosen entry shows its description; the port map gets the device.
        connect(combo, &QComboBox::currentTextChanged, this, [this, p, combo](const QString &text) {
            // For a listed entry with a description, such as "ttyUSB0  (adapter)" at index 2, the
            // bare device differs from the text. setEditText then re-fires this handler with
            // "ttyUSB0", which no entry matches, so that pass records it. Typed text and empty
            // text go straight to onDeviceEdited. Index 0, the empty entry, is excluded by index >
            // 0.
            const int index = text.isEmpty() ? -1 : combo->findText(text);
            const QString device = index > 0 ? combo->itemData(index).toString() : text;
            if (device != text)
                combo->setEditText(device); // comes back here with the device
            else
                onDeviceEdited(p, text);
        });
    }
    auto *hint = new QLabel(QStringLiteral("Empty: the default device shown in grey."), box);
    hint->setWordWrap(true);
    // Spans both columns on the row below the last port.
    grid->addWidget(hint, Ports, 0, 1, 2);
    return box;
}

QWidget *StationPage::buildAudit()
{
    auto *box = new QGroupBox(QStringLiteral("Audit trail"), this);
    m_askReasons =
        new QCheckBox(QStringLiteral("Ask for a &reason when test information\nis edited or a test is deleted"), box);
    m_askReasons->setObjectName(QStringLiteral("chkAskReasons"));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(m_askReasons);
    // Toggles made while load() fills the box are not user edits, so they neither change m_audit
    // nor mark the file for writing.
    connect(m_askReasons, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_audit.askForReasons = on;
        m_auditEdited = true;
    });
    return box;
}

QWidget *StationPage::buildUnitSystem()
{
    auto *box = new QGroupBox(QStringLiteral("Unit system"), this);
    m_optCGS = new QRadioButton(QStringLiteral("CGS"), box);
    m_optCGS->setObjectName(QStringLiteral("optCGS"));
    m_optEI = new QRadioButton(QStringLiteral("EI"), box);
    m_optEI->setObjectName(QStringLiteral("OptEI"));
    m_optSI = new QRadioButton(QStringLiteral("SI"), box);
    m_optSI->setObjectName(QStringLiteral("OptSI"));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(m_optCGS);
    layout->addWidget(m_optEI);
    layout->addWidget(m_optSI);
    // Effective at once; reaches the file with the next save.
    const std::pair<QRadioButton *, int> options[] = {
        {m_optCGS, UnitSystem::CGS}, {m_optEI, UnitSystem::EI}, {m_optSI, UnitSystem::SI}};
    for (const auto &[button, value] : options) {
        connect(button, &QRadioButton::toggled, this, [this, value = value](bool on) {
            if (on && !m_loading)
                useUnitSystem(value);
        });
    }
    return box;
}

void StationPage::load()
{
    m_loading = true;
    StationSettings settings;
    // Port choices are applied whether or not the read succeeded.
    const StationSettings::ReadResult read = StationSettings::read(settingsPath(), settings);
    for (int u = 0; u < Units; ++u) {
        const int port = settings.ports[std::size_t(u)];
        // A number outside the list leaves the combo without a choice.
        m_unitPorts[std::size_t(u)]->setCurrentIndex(port >= 0 && port <= Ports ? port : -1);
    }
    // The file's unit system is used only when the read succeeded and the value lies between CGS
    // and SI. Otherwise the value passed to the constructor stays.
    if (read.ok && settings.unitSystem >= UnitSystem::CGS && settings.unitSystem <= UnitSystem::SI)
        useUnitSystem(settings.unitSystem);
    // The buttons are checked while m_loading is still set, so their toggled handlers do not call
    // useUnitSystem again.
    showUnitSystem(m_unitSystem);

    m_portMap = PortMap::load(portMapPath());
    m_portMapEdited = false;
    QString auditProblem;
    m_audit = AuditSettings::load(auditSettingsPath(), &auditProblem);
    m_auditEdited = false;
    m_askReasons->setChecked(m_audit.askForReasons);
    for (int p = 1; p <= Ports; ++p) {
        QComboBox *combo = m_portDevices[std::size_t(p - 1)];
        // Only overridden ports get text; the others stay empty so their placeholder shows the
        // default. m_loading keeps these changes out of the port map.
        combo->setEditText(m_portMap.isOverridden(p) ? m_portMap.device(p) : QString());
    }
    m_loading = false;
    // Run once more after the port map is loaded, so each label shows the loaded devices.
    updateDeviceLabels();

    // Joins the read message and the audit problem, and trimming removes the space left by an
    // empty part. A good read with audit problem "X" gives " X", which becomes "X". Two empty
    // parts give an empty, non-problem note.
    const QString problem =
        QStringList{read.ok ? QString() : read.message, auditProblem}.join(QLatin1Char(' ')).trimmed();
    showNote(problem, !problem.isEmpty());
}

void StationPage::useUnitSystem(int unitSystem)
{
    // Returning on an unchanged value means listeners such as the sequences page only hear real
    // changes.
    if (unitSystem == m_unitSystem)
        return;
    m_unitSystem = unitSystem;
    emit unitSystemChanged(unitSystem);
}

void StationPage::showUnitSystem(int unitSystem)
{
    // Any other value leaves the buttons as they are.
    if (unitSystem == UnitSystem::CGS)
        m_optCGS->setChecked(true);
    else if (unitSystem == UnitSystem::EI)
        m_optEI->setChecked(true);
    else if (unitSystem == UnitSystem::SI)
        m_optSI->setChecked(true);
}

// Port numbers come straight from the combo indices: 0 for None, 1 or more for a Comm port, -1
// when no choice is shown. The unit system comes from m_unitSystem rather than from the buttons.
StationSettings StationPage::shownSettings() const
{
    StationSettings s;
    for (int u = 0; u < Units; ++u)
        s.ports[std::size_t(u)] = m_unitPorts[std::size_t(u)]->currentIndex();
    s.unitSystem = m_unitSystem;
    return s;
}

bool StationPage::save()
{
    QString error;
    // Files are written in order, and the first failure shows its error and returns. Later files
    // stay unwritten and their edited flags stay set, so the next save tries them again.
    if (!shownSettings().write(settingsPath(), &error)) {
        m_prompter->inform(this, QStringLiteral("KX720pH Setup"), error);
        return false;
    }
    if (m_portMapEdited) {
        if (!m_portMap.save(portMapPath(), &error)) {
            m_prompter->inform(this, QStringLiteral("KX720pH Setup"), error);
            return false;
        }
        m_portMapEdited = false;
    }
    // Written only once changed: a station that never uses it gets no file.
    if (m_auditEdited) {
        if (!m_audit.save(auditSettingsPath(), &error)) {
            m_prompter->inform(this, QStringLiteral("KX720pH Setup"), error);
            return false;
        }
        m_auditEdited = false;
    }
    showNote(QStringLiteral("Station settings saved to %1.").arg(QDir::toNativeSeparators(settingsPath())), false);
    return true;
}

void StationPage::onDeviceEdited(int port, const QString &text)
{
    if (m_loading)
        return;
    // Empty text is stored too, which returns the port to its default device as the hint
    // describes.
    m_portMap.setDevice(port, text);
    m_portMapEdited = true;
    updateDeviceLabels();
}

void StationPage::updateDeviceLabels()
{
    for (int u = 0; u < Units; ++u) {
        const int port = m_unitPorts[std::size_t(u)]->currentIndex();
        // A unit set to None (index 0) or to no choice (-1) gets a blank label. Any other unit
        // shows the device the port map gives for its port.
        m_unitDevices[std::size_t(u)]->setText(port >= 1 ? QStringLiteral("→ %1").arg(m_portMap.device(port))
                                                         : QString());
    }
}

void StationPage::showNote(const QString &text, bool problem)
{
    // Stored as well as emitted, so SetupWindow can show the note from load(), which ran before it
    // connected to noteChanged.
    m_note = text;
    m_noteIsProblem = problem;
    emit noteChanged(text, problem);
}
