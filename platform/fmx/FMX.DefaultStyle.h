// The built-in default style: the text of styles/default.vxstyle, compiled into the layer.
#pragma once

const char* DefaultStyleText();
