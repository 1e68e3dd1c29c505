// The inputs held open at rest: the selected and the current one. Selecting a
// newly opened input closes the ones it replaces.
#pragma once

/// Closes input index (nothing when index is outside the records in use).
void CloseInput(int index);
/// Makes the newly opened input index the selected and current one, closing the inputs it
/// replaces.
void SelectNewInput(int index);
