// Main-window tests: a started application object whose translator turns form keys into texts.
#pragma once

#include "main-window/vuk-translator.hpp"
#include "support/frontend/frontend-test.hpp"

#include <memory>

class MainWindowTest : public FrontendTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	std::unique_ptr<VUKTranslator> translator;
};
