#pragma once

namespace torquinal {

class Row { public: virtual ~Row() = default; };

}  // namespace torquinal
