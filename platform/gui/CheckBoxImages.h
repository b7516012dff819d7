#pragma once
// Check boxes drawn from pictures made once. The toolkit's theme draws a check box (in a list's
// rows, say) by loading and rasterising the theme's images anew at every draw, so a list of
// check boxes spends most of each paint decoding the same few images. The renderer installed
// here draws each look of a check box (its size and state) once through the theme into a
// picture of its own and puts that picture on the screen from then on; every other drawing
// goes to the theme's renderer as before. The same holds for the expanders of a tree's rows (the
// property grid's), which the theme draws from an image as well.
class wxWindow;

namespace tarvex::gui {

// Puts the renderer in place of the toolkit's (once; later calls do nothing).
void InstallCheckBoxImages();

// Draws the looks of a list's check boxes (clear and ticked, at the size the theme gives for
// window) into the installed renderer's pictures, so that the first list shown with check boxes
// finds them made: the theme's first draw of each look decodes and rasterises its images, which
// would fall into that list's first paint. For a moment with nothing else to do (after the main
// window's first frame), on the UI thread.
void PrepareCheckBoxImages(wxWindow* window);

}  // namespace tarvex::gui
