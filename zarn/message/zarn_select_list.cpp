#include "zarn/message/zarn_select_list.h"

namespace zarn {

bool zarn_select_list::parse(const zarn_string& text) {
  _text = text;
  // STAND-IN: the message model rebuilds the field set from the "+" and "-" entries of the text and refuses
  // a text that is not such a list; until then every text is accepted and no field is selected.
  return true;
}

}  // namespace zarn
