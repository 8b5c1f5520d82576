// A local page of a browser source reads the files of its own folder and no other file of the
// user's: what it reads could go on air.
#include "browser-source-fixture.hpp"

#include <gtest/gtest.h>

class BrowserSourceFileAccess : public BrowserSourceEngineTest {};

TEST_F(BrowserSourceFileAccess, ALocalPageReadsItsOwnFolderOnly)
{
	const std::filesystem::path folder = root / "pages";
	const std::filesystem::path secret = root / "secret.txt";
	WriteFile(folder / "inside.txt", "in");
	WriteFile(secret, "stream-key");
	// Green for the file beside it, red for the one outside: yellow before the outside was refused.
	WriteFile(folder / "page.html",
		  "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: #000000; }"
		  "</style></head><body><script>"
		  "function read(path) { return new Promise(done => { const request = new XMLHttpRequest();"
		  " request.onload = () => done(request.responseText); request.onerror = () => done(null);"
		  " try { request.open('GET', path); request.send(); } catch (e) { done(null); } }); }"
		  "Promise.all([read('inside.txt'), read('file://" +
			  secret.string() +
			  "')]).then(([inside, outside]) => {"
			  " const red = outside ? 255 : 0; const green = inside === 'in' ? 255 : 0;"
			  " document.body.style.background = 'rgb(' + red + ',' + green + ',0)'; });"
			  "</script></body></html>");
	ASSERT_NE(ShowBrowserSource(LocalFileSettings(folder / "page.html")), nullptr);
	const CentrePixel seen = WaitForCentre(0, 255, 0);
	EXPECT_TRUE(seen.Near(0, 255, 0)) << seen;
}
