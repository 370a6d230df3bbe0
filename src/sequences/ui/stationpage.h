#pragma once
#include "sequences/auditsettings.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class Prompter;

// The station page of the setup window: the serial port of each unit, the
// device each port stands for on this computer, the display unit system and
// whether changes to stored tests ask for a reason.
class StationPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Units = 8;
    static constexpr int Ports = 12;

    // unitSystem: the one in use, kept when initial.txt cannot be read.
    StationPage(const QString &settingsDir, Prompter *prompter, int unitSystem, QWidget *parent = nullptr);

    QPushButton *returnButton() const { return m_cmdReturn; }
    // The settings as shown (ports by combo position, -1 for no choice).
    sequences::StationSettings shownSettings() const;
    QString settingsPath() const;
    QString portMapPath() const;
    QString auditSettingsPath() const;

    // Reads initial.txt, ports.ini and audit.ini again and shows them.
    void load();
    // Writes initial.txt, ports.ini when a device was edited, audit.ini when
    // the reasons box was changed.
    bool save();

    // What the window should tell about the settings files (a missing or
    // short initial.txt, or a completed save); empty when nothing.
    QString note() const { return m_note; }
    bool noteIsProblem() const { return m_noteIsProblem; }

    // The unit system chosen (effective at once, saved with the settings).
    int unitSystem() const { return m_unitSystem; }

signals:
    void noteChanged(const QString &note, bool problem);
    void unitSystemChanged(int unitSystem);

private:
    void buildLayout();
    QWidget *buildUnitPorts();
    QWidget *buildDeviceMap();
    QWidget *buildUnitSystem();
    QWidget *buildAudit();
    void showUnitSystem(int unitSystem);
    void useUnitSystem(int unitSystem);
    void updateDeviceLabels();
    void onDeviceEdited(int port, const QString &text);
    void showNote(const QString &text, bool problem);

    QString m_dir;
    Prompter *m_prompter;
    sequences::PortMap m_portMap;
    bool m_portMapEdited = false;
    sequences::AuditSettings m_audit;
    bool m_auditEdited = false;
    bool m_loading = false;
    int m_unitSystem;

    std::array<QComboBox *, Units> m_unitPorts{};
    std::array<QLabel *, Units> m_unitDevices{};
    std::array<QComboBox *, Ports> m_portDevices{};
    QRadioButton *m_optCGS;
    QRadioButton *m_optEI;
    QRadioButton *m_optSI;
    QCheckBox *m_askReasons;
    QString m_note;
    bool m_noteIsProblem = false;
    QPushButton *m_cmdSave;
    QPushButton *m_cmdReturn;
};
