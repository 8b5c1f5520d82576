// Marks a collection load or a clear of its data: the main window's close and shutdown wait for
// the outermost one to return.
#pragma once

class VUKBasic;

class SceneDataScope {
      public:
	explicit SceneDataScope(VUKBasic &window);
	~SceneDataScope();
	SceneDataScope(const SceneDataScope &) = delete;
	SceneDataScope &operator=(const SceneDataScope &) = delete;

      private:
	VUKBasic &window;
};
