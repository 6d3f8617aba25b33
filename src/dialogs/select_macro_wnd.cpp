/*
 * Instantiates the selection dialog template for the macro library here.
 */
#include "dialogs/select_macro_wnd.hpp"

namespace tarn {

template class SelectionDialog<MacroLibrary>;

}  // namespace tarn
