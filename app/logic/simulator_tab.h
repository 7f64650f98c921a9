// The "Symulator" tab of the logic page: the simulated inputs, outputs, markers, integers,
// flags and analog values, and the run, pause, step and stop of one InterpreterTask.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace nerim {
class InterpreterTask;
class Simulator;
struct ScriptRunResult;
struct SimulatorState;
}  // namespace nerim

namespace nerim::app {

class ScriptEditor;

class SimulatorTab : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorTab(QWidget* parent = nullptr);
    ~SimulatorTab() override;

    bool running() const { return running_; }
    // Starts one run of script (CP1250, CR line ends) with the timer schedules of timers;
    // nothing happens while a run is going. timerCount: rows of the time-relay table.
    void start(const std::string& script, int timerCount,
               std::span<const std::uint8_t> timrSection);
    // endsimulation: asks the run to end and waits for it, at most 2 s, with the UI going on.
    void stop();
    void retranslate();

    Simulator& simulator() { return *sim_; }
    // Set by the grids' check boxes; for the front end's own use and tests.
    void setInput(int n, bool on);
    void setOutputCheck(int n, bool on);
    bool outputShown(int n) const;  // column 2 of `outputs`
    bool markerShown(int n) const;  // `markers` row n
    QString integerShown(int n) const;

signals:
    // The start buttons; the page answers with start().
    void runWizardRequested();
    void runScriptRequested();
    void finished(bool error);

private:
    void buildGrids();
    void showState(const SimulatorState& s);
    void onFinished(const ScriptRunResult& result);
    void setRunningControls(bool on);
    void tick();

    // Not held by value: the engine's simulator header must stay out of moc'ed headers.
    std::unique_ptr<Simulator> sim_;
    std::vector<std::uint8_t> timrSection_;  // the schedules of the running simulation
    std::unique_ptr<InterpreterTask> task_;
    bool running_ = false;
    std::atomic<bool> refreshPending_{false};
    std::atomic<int> line_{0};
    QTimer ticker_;

    QStandardItemModel* inputsModel_;
    QStandardItemModel* outputsModel_;
    QStandardItemModel* markersModel_;
    QStandardItemModel* integersModel_;
    QStandardItemModel* flagsModel_;
    QStandardItemModel* analogModel_;
    QTableView* inputs_;
    QTableView* outputs_;
    QTableView* markers_;
    QTableView* integers_;
    QTableView* flags_;
    QTableView* analog_;
    QPushButton* run_;
    QPushButton* runScript_;
    QPushButton* end_;
    QPushButton* pause_;
    QPushButton* step_;
    QLabel* timeLabel_;
    QLabel* smsLabel_;
    QLabel* errorLine_;
    QProgressBar* progress_;
    ScriptEditor* view_;
    std::vector<std::string> viewLines_;
    bool fillingGrids_ = false;
};

}  // namespace nerim::app
