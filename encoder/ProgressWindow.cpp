// The module's own progress window, a child of the program's frame window.
// Built as a module of its own (rendrel-window.so), so that the encoder module
// loads the window libraries only when a window is to be shown.
#include "encoder/Progress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>

namespace rendrel {

namespace {

constexpr int kGaugeRange = 1000;

/// Modeless dialog with the job's figures and a Cancel button.
class ProgressDialog final : public wxDialog {
public:
    explicit ProgressDialog(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, "Encoding", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX)
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        inputLine_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1),
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
        column->Add(inputLine_, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);
        for (wxStaticText*& line : lines_) {
            line = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
            column->Add(line, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);
        }
        gauge_ = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(320, -1));
        column->Add(gauge_, 0, wxALL | wxEXPAND, 8);
        auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        column->Add(cancel, 0, wxALIGN_CENTER | wxBOTTOM, 8);
        SetSizerAndFit(column);
        CentreOnParent();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancelled = true; }, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            cancelled = true;
            event.Veto();
        });
    }

    void ShowState(const ProgressState& state, double elapsed)
    {
        const ProgressText text = FormatProgress(state, elapsed);
        const std::string* values[] = {&text.work, &text.elapsed, &text.remaining, &text.written};
        for (size_t i = 0; i < std::size(lines_); ++i)
            lines_[i]->SetLabel(wxString::FromUTF8(*values[i]));
        const wxString input = wxString::FromUTF8(InputLine(inputs, state));
        if (inputLine_->GetLabel() != input) {
            inputLine_->SetLabel(input);
            inputLine_->SetToolTip(input);
        }
        const double share = state.total > 0 ? static_cast<double>(state.done) / static_cast<double>(state.total) : 0;
        gauge_->SetValue(static_cast<int>(share * kGaugeRange));
    }

    bool cancelled = false;  ///< Cancel pressed or the window closed.
    std::vector<ProgressInput> inputs;  ///< The job's inputs, to name the one it is on.

private:
    wxStaticText* inputLine_ = nullptr;  ///< The input the job is on.
    wxStaticText* lines_[4] = {};  ///< Work, elapsed, remaining, written.
    wxGauge* gauge_ = nullptr;     ///< Share of the frames done.
};

class WindowProgress final : public ProgressSink {
public:
    explicit WindowProgress(wxWindow* parent) : parent_(parent), dialog_(new ProgressDialog(parent))
    {
        dialog_->ShowState(ProgressState{}, 0);
        dialog_->Show();
        wxYieldIfNeeded();
    }

    ~WindowProgress() override { dialog_->Destroy(); }

    void Update(const ProgressState& state) override
    {
        if (!throttle_.Due())
            return;
        dialog_->ShowState(state, Elapsed());
        // The program pumps messages while it delivers frames, not while it reads
        // audio; yielding here keeps the window and its Cancel alive in both.
        wxYieldIfNeeded();
    }

    bool CancelRequested() override { return dialog_->cancelled; }

    void SetInputs(const std::vector<ProgressInput>& inputs) override
    {
        dialog_->inputs = inputs;
        dialog_->ShowState(ProgressState{}, Elapsed());
    }

    void Raise() override
    {
        dialog_->Show();
        dialog_->Raise();
    }

    void ReportFailure(const std::string& text) override
    {
        std::fprintf(stderr, "rendrel: %s\n", text.c_str());
        wxMessageBox(wxString::FromUTF8(text), "Encoding failed", wxOK, parent_);
    }

    void Finish(const ProgressState& state) override { dialog_->ShowState(state, Elapsed()); }

private:
    double Elapsed() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    wxWindow* parent_;         ///< The program's frame window.
    ProgressDialog* dialog_;   ///< Owned by wx; destroyed with the sink.
    UpdateThrottle throttle_;  ///< Limits redraws and yields.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();  ///< Start of the job.
};

} // namespace

} // namespace rendrel

extern "C" __attribute__((visibility("default"))) rendrel::ProgressSink* RendrelMakeProgressWindow(void* frameWindow)
{
    // Without a running wx application there is nothing to draw with.
    if (frameWindow == nullptr || wxTheApp == nullptr)
        return rendrel::MakeTerminalProgress().release();
    return new rendrel::WindowProgress(static_cast<wxWindow*>(frameWindow));
}
