/*
 * Lets the user decide whether disc images get a menu, and set its title, background and sound, in
 * a modal dialog that redraws a preview of the first page as they change. The dialog works on its
 * own MenuSettings copy, filled from the window's settings when it opens. A new title or
 * background goes through Redraw; a new sound goes only through ShowSound, which leaves the
 * picture alone. ShowMenuDialog copies the result back to the window's variables only after OK, so
 * Cancel leaves them as they were.
 */
#include "gui/MenuDialog.h"

#include "app/Settings.h"
#include "dialog/MenuPreview.h"
#include "dialog/TMainWindow.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

/// Height of the preview on screen; its width follows the disc's display aspect.
constexpr int kPreviewHeight = 270;

/// The choices as the radio box lists them, in MenuChoice's order.
const wxString kChoiceLabels[] = {"Automatic (several titles, or chapters)", "Always", "Never"};

class MenuDialog : public wxDialog {
public:
    MenuDialog(wxWindow* parent, const TMainWindow& logic)
        : wxDialog(parent, wxID_ANY, "Menu"), titles_(GatherMenuPreview(logic.RequestOfControls()))
    {
        // Must come before the controls, which take their first values from this copy.
        settings_ = WindowMenuSettings();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        choice_ = new wxRadioBox(this, wxID_ANY, "Disc images get a menu", wxDefaultPosition, wxDefaultSize,
                                 3, kChoiceLabels, 1);
        // The enum value serves as the index and Chosen casts it back, so a new choice needs a
        // label, a higher count above and a matching enum position.
        choice_->SetSelection(static_cast<int>(settings_.choice));
        sizer->Add(choice_, 0, wxEXPAND | wxALL, 8);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Title (empty: the volume name)"), 0, wxLEFT | wxRIGHT, 8);
        title_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings_.title));
        sizer->Add(title_, 0, wxEXPAND | wxALL, 8);
        auto* backgroundRow = new wxBoxSizer(wxHORIZONTAL);
        background_ = new wxStaticText(this, wxID_ANY, "");
        auto* choose = new wxButton(this, wxID_ANY, "Background...");
        auto* gradient = new wxButton(this, wxID_ANY, "Gradient");
        backgroundRow->Add(background_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        backgroundRow->Add(choose, 0, wxRIGHT, 4);
        backgroundRow->Add(gradient, 0);
        sizer->Add(backgroundRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        auto* soundRow = new wxBoxSizer(wxHORIZONTAL);
        // Text too long for the row loses its middle; ShowSound puts the whole path in the
        // tooltip.
        sound_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
        auto* chooseSound = new wxButton(this, wxID_ANY, "Sound...");
        auto* silence = new wxButton(this, wxID_ANY, "Silence");
        soundRow->Add(sound_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        soundRow->Add(chooseSound, 0, wxRIGHT, 4);
        soundRow->Add(silence, 0);
        sizer->Add(soundRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
        // A blank bitmap of the final size, so that SetSizerAndFit reserves the room before the
        // first picture is drawn.
        preview_ = new wxStaticBitmap(this, wxID_ANY, wxBitmap(PreviewWidth(), kPreviewHeight));
        sizer->Add(preview_, 0, wxALIGN_CENTER | wxALL, 8);
        failure_ = new wxStaticText(this, wxID_ANY, "");
        sizer->Add(failure_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(sizer);

        // Bound only now that the controls exist: Redraw uses background_, failure_ and preview_,
        // which an earlier text event would find null.
        title_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Redraw(); });
        choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseBackground(); });
        gradient->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // An empty path stands for the gradient, here and in Redraw's label.
            settings_.background.clear();
            Redraw();
        });
        chooseSound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (ChooseMenuSound(settings_))
                ShowSound();
        });
        silence->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            settings_.sound.clear();
            ShowSound();
        });
        ShowSound();
        Redraw();
        choice_->SetFocus();
    }

    /// The choices as they are in the dialog.
    MenuSettings Chosen() const
    {
        // The background and sound are already in settings_; the radio box is read only here,
        // since no handler copies its changes.
        MenuSettings chosen = settings_;
        chosen.choice = static_cast<MenuChoice>(choice_->GetSelection());
        chosen.title = title_->GetValue().utf8_string();
        return chosen;
    }

private:
    /// Names the sound chosen, or says the menu is silent.
    void ShowSound()
    {
        sound_->SetLabel(wxString::FromUTF8(MenuSoundText(settings_)));
        sound_->SetToolTip(wxString::FromUTF8(settings_.sound));
    }

    // Multiplying before dividing keeps the integer result right: 270 * 16 / 9 is 480 for a wide
    // disc and 270 * 4 / 3 is 360 otherwise, while 16 / 9 on its own would be 1.
    int PreviewWidth() const { return titles_.wide ? kPreviewHeight * 16 / 9 : kPreviewHeight * 4 / 3; }

    void ChooseBackground()
    {
        wxFileDialog open(this, "Menu background", "", "",
                          "Pictures (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tga;*.pcx)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tga;*.pcx|All files|*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (open.ShowModal() != wxID_OK)
            return;
        // The path is only stored here; if the drawing then fails, Redraw shows the reason in
        // failure_.
        settings_.background = open.GetPath().utf8_string();
        Redraw();
    }

    /// Draws the first page again and shows it at the shape a television shows it.
    void Redraw()
    {
        settings_.title = title_->GetValue().utf8_string();
        background_->SetLabel(settings_.background.empty() ? wxString("Background: our gradient")
                                                           : "Background: " + wxString::FromUTF8(settings_.background));
        ArtPicture picture;
        std::string failure;
        if (!DrawMenuPreview(titles_, settings_, picture, failure)) {
            // Whatever preview_ showed before stays on screen beside the reason; the next
            // successful drawing clears the text.
            failure_->SetLabel(wxString::FromUTF8("The menu cannot be drawn: " + failure));
            return;
        }
        failure_->SetLabel("");
        // The false skips clearing the pixels, as the loop below writes every byte.
        wxImage image(picture.width, picture.height, false);
        unsigned char* rgb = image.GetData();
        for (std::size_t i = 0, n = static_cast<std::size_t>(picture.width) * picture.height; i < n; ++i) {
            // Turns four-byte blue, green, red pixels into wx's three-byte red, green, blue and
            // drops the fourth byte: pixel 1 is read from bytes 6, 5 and 4 and written to bytes 3,
            // 4 and 5.
            rgb[3 * i] = picture.pixels[4 * i + 2];
            rgb[3 * i + 1] = picture.pixels[4 * i + 1];
            rgb[3 * i + 2] = picture.pixels[4 * i];
        }
        // Scaled to the display aspect, not the picture's own width to height ratio, because the
        // stored pixels need not be square.
        image.Rescale(PreviewWidth(), kPreviewHeight, wxIMAGE_QUALITY_HIGH);
        preview_->SetBitmap(wxBitmap(image));
    }

    /// The inputs' thumbnails and names, read once when the dialog opens.
    MenuPreviewTitles titles_;
    /// The choices being made; the title follows the text field.
    MenuSettings settings_;
    // The controls are children of the dialog, which deletes them; these pointers own nothing.
    wxRadioBox* choice_ = nullptr;
    wxTextCtrl* title_ = nullptr;
    wxStaticText* background_ = nullptr;
    /// Names the menu's sound.
    wxStaticText* sound_ = nullptr;
    wxStaticBitmap* preview_ = nullptr;
    /// Why the preview could not be drawn, or empty.
    wxStaticText* failure_ = nullptr;
};

} // namespace

void ShowMenuDialog(wxWindow* parent, const TMainWindow& logic)
{
    MenuDialog dialog(parent, logic);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const MenuSettings chosen = dialog.Chosen();
    discMenu = MenuChoiceKey(chosen.choice);
    discMenuTitle = chosen.title;
    discMenuBackground = chosen.background;
    discMenuSound = chosen.sound;
}
