"""The wheel's tag: the library inside is for one platform and any Python 3
(it is called through ctypes, not built against Python), so the wheel is
py3-none-PLATFORM, its files in the platform's folder. The rest is in
pyproject.toml."""
from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel, get_platform


class platform_distribution(Distribution):
    def has_ext_modules(self):
        return True


class platform_wheel(bdist_wheel):
    def get_tag(self):
        platform = self.plat_name if self.plat_name_supplied else get_platform(None)
        return "py3", "none", platform.lower().replace("-", "_").replace(".", "_")


setup(distclass=platform_distribution, cmdclass={"bdist_wheel": platform_wheel})
